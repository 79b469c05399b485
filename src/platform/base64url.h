// Bytes as URL-safe text and back: base64's "-" and "_" alphabet with no padding, so a link's
// fragment carries them as they are, with nothing for a browser or a chat program to escape.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korva {

std::string base64UrlText(std::span<const std::uint8_t> bytes);

// What the bits of a last, partial group past its last whole byte may be: clear, as
// base64UrlText writes them, so that a text is taken only in its one spelling; or anything,
// for a text that may have been cut short inside a group (its bytes then end where it does).
enum class SpareBits { MustBeClear, Ignored };

// Nothing for a text with any other character, or with a length no encoding gives (one more
// than a multiple of four), or with spare bits set where they must be clear.
std::optional<std::vector<std::uint8_t>> base64UrlBytes(std::string_view text,
                                                        SpareBits spare = SpareBits::MustBeClear);

}  // namespace korva
