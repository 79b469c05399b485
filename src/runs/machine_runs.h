// The kinds of run the game offers, each written once against the machine it runs on, whatever
// the backend: a session played (and perhaps recorded), a recording replayed, computer-only
// rounds counted out, and the check of the digit files. Each opens its machine itself, after
// what can be refused without one (a recording that cannot be read or written), and returns
// the program's exit status.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/chosen_keys.h"
#include "platform/machine.h"
#include "settings/player_settings.h"

namespace korva {

// `glyphFolders` are searched in order for the digit files; none means the working directory.
using GlyphFolders = std::vector<std::filesystem::path>;

// Played until Escape; recorded into `recordFile` when one is given, and then each round's
// line told on `lines` when given (a page shows the session's standings from them).
int playSession(const MachineFactory& open, const GlyphFolders& glyphFolders,
                std::optional<std::uint64_t> seed, const std::optional<std::string>& recordFile,
                std::ostream* lines = nullptr);

// Each round's line goes to `lines` when given; where the replay parts from its file, and a
// file that cannot be read, are told on `errors`. On a machine a player watches, the replay is
// paced as it was played and the player's Escape ends it.
int replayRecording(const MachineFactory& open, const GlyphFolders& glyphFolders,
                    const std::string& replayFile, std::ostream* lines, std::ostream& errors);

// Computer-only rounds, each round's line on `lines`, perhaps recorded; with `typed`, the keys a
// program types at it take riders over as a player's would, one poll a step.
int playComputerRounds(const MachineFactory& open, const GlyphFolders& glyphFolders, long rounds,
                       std::optional<std::uint64_t> seed,
                       const std::optional<std::string>& recordFile, std::ostream& lines,
                       Keyboard* typed = nullptr);

// `korva --keys`: asks for the riders' keys on the machine's screen (key_choice.h), from
// `current`, through `edge`, the translation its keyboard's keys pass through. What the player
// chose goes to `save`, whose std::runtime_error ends the run with its message and status 1;
// otherwise the status is 0, saved or left with Escape.
int chooseRiderKeys(const MachineFactory& open, KeyTranslation& edge, const PlayerSettings& current,
                    const std::string& keptIn,
                    const std::function<void(const PlayerSettings&)>& save);

// Loads the ten digit files as the game would. Says on `out` where they were found and returns
// 0, or returns the stop's exit status after the stop has written the message a player would
// see; on a machine nobody sits at, the stop does not wait for a key.
int checkDigitFiles(const MachineFactory& open, const GlyphFolders& glyphFolders,
                    std::ostream& out);

}  // namespace korva
