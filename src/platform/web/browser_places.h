// A joining page's place in a session, handed to the page to keep: the token each host gives
// the page goes to page_places.js, which keeps it in the browser's local storage so that the tab
// opened again comes back to its place.
#pragma once

#include <string>

namespace korva {

// The token as text (empty: the host refused the one the page came with; forget it).
void handPlaceToPage(const std::string& token);

}  // namespace korva
