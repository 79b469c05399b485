// A recording carried whole in a link to the page: the page's address, then "#replay=" and, in
// base64url, a form byte, the recording's length and CRC-32, the deflated stream's length and
// the recording raw-deflated (the three numbers as four bytes each, the highest first). Browsers
// never send the part after "#" to a server, so no server sees the recording; the page reads it
// from its own address (src/web/page_link.js reads the same form).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "replay/recording.h"

namespace korva {

inline constexpr std::string_view kReplayLinkMarker = "#replay=";
// The longest link made: what every current browser opens and keeps whole in its address bar.
inline constexpr std::size_t kLongestShareLink = 65536;
// The first byte behind the marker: the form of what follows.
inline constexpr std::uint8_t kReplayLinkForm = 1;

// Whether `address` can stand before the marker: http:// or https://, with a host, and no
// "#", space or control character of its own.
bool isPageAddress(std::string_view address);

// The link to `pageAddress` (see isPageAddress) holding `recording` as its file writes it.
// It may be longer than kLongestShareLink: the caller decides.
std::string shareLink(std::string_view pageAddress, const Recording& recording);

// What is wrong with a link, in one line: cut short, damaged, or holding no recording.
struct LinkFault {
  std::string message;
};

// What a link holds: the recording's text, to be read as a file's would be, or its fault.
std::variant<std::string, LinkFault> recordingTextFromLink(std::string_view link);

}  // namespace korva
