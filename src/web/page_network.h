// Network play in the page: joining (or only watching) a host's session over a WebSocket, on
// the page's machine, through the desktop's own network game.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "net/wire.h"
#include "platform/chosen_keys.h"

namespace korva {

struct PageJoin {
  std::string address;  // the host, as the page was told it
  std::uint16_t port = 0;
  std::uint64_t code = 0;  // 0 when the page asks a session server for a session
  SessionAsk ask = SessionAsk::ByCode;
  bool watching = false;  // the page only watches the session
  // The token of the place the page had in this session before, as the page kept it: the text
  // seatTokenText gives, or empty. Each token the host hands the page goes back to the page to
  // keep (web/page_places.js).
  std::string token;
  std::optional<std::uint64_t> randomKeys;  // a program types, nobody sits at the page
  std::string recordFile;
  // The keys the player chose, when any: they become the game's as they are typed; and what
  // takes the ones the page changes meanwhile, after each of the game's waits.
  const KeyTranslation* keys = nullptr;
  std::function<void()> takeChosenKeys;
};

// Plays the session to its end. Each round's line goes to `lines`, and a session server's link
// to its session as "link URL", for the page to show; what the desktop's joiner
// says on its standard error (who left, why the session ended) goes to `errors`, the reason it
// ended last. Returns the exit status the desktop's joiner would.
int joinFromPage(const PageJoin& join, std::ostream& lines, std::ostream& errors);

}  // namespace korva
