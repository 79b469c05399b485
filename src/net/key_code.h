// A round key as one small number, the form machines send each other: 0 for no key, the
// steering keys in the order of their table, then Escape.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korva {

using KeyCode = std::uint8_t;

inline constexpr KeyCode kNoKey = 0;
inline constexpr KeyCode kEscapeCode = 17;
inline constexpr KeyCode kLargestKeyCode = kEscapeCode;

// The code of a round key; no key for every other text (it would do nothing in a round).
KeyCode roundKeyCode(std::string_view key);
// The key text of a code; empty for no key.
std::string_view roundKeyText(KeyCode code);
// The rider a steering key's code steers; none for Escape and no key.
std::optional<int> riderSteeredBy(KeyCode code);

}  // namespace korva
