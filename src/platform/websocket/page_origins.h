// Where the host's own page may come from, for the check of a WebSocket's Origin: a page that a
// browser loaded from any other site (one the player merely visits, or one that rebinds its own
// name to the host's address) must not reach into a session on the player's network.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korva {

struct PageOrigins {
  // The host's own addresses, as its links name them ("192.0.2.7").
  std::vector<std::string> addresses{};
  // A name the host is reached by (`--host-name`), perhaps through a proxy that serves it over
  // https while the host itself does not: its page may come over either scheme.
  std::optional<std::string> name{};
};

// Whether an upgrade whose Origin is `origin` (none: not sent from a browser's page) comes
// from the host's own page: its scheme the host's (https when `secure`) and its name one of the
// host's addresses or loopback (127.0.0.0/8, [::1], localhost), or the host's name over either
// scheme. Ports are not compared: the page's name is what a browser vouches for.
bool fromOwnPage(std::optional<std::string_view> origin, const PageOrigins& own, bool secure);

}  // namespace korva
