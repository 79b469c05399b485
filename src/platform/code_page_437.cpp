// Looking up a typed character in code page 437.
#include "platform/code_page_437.h"

#include <algorithm>

namespace korva {

std::optional<std::uint8_t> codePage437FromUnicode(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return static_cast<std::uint8_t>(character);
  const auto upperHalf = kCodePage437.begin() + 128;
  const auto found = std::find(upperHalf, kCodePage437.end(), character);
  if (found == kCodePage437.end()) return std::nullopt;
  return static_cast<std::uint8_t>(found - kCodePage437.begin());
}

}  // namespace korva
