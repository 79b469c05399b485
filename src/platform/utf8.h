// Typed text as Unicode characters: the window system and the browser both hand the game UTF-8.
#pragma once

#include <string_view>
#include <vector>

namespace korva {

// What a malformed byte decodes to; it is in no key set, so a key from it is dropped.
inline constexpr char32_t kUnusableCharacter = 0xFFFD;

// Decodes UTF-8 text; a malformed sequence gives one `kUnusableCharacter` per byte.
std::vector<char32_t> decodeUtf8(std::string_view text);

}  // namespace korva
