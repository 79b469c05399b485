// The ways a web page runs the game: a session played (and recorded, so the player can keep
// it), or a recorded session replayed as it was played.
#pragma once

#include <iosfwd>
#include <string>

namespace korva {

// Each returns the program's exit status.
int playInPage(const std::string& recordFile);
// `replayFile` is a name in the page's replays folder. Tells each round's line on `out`, and where
// the replay parted from the recording on `errors`.
int replayInPage(const std::string& replayFile, std::ostream& out, std::ostream& errors);

}  // namespace korva
