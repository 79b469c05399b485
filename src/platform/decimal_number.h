// Whole decimal numbers as the command line and the game's files write them.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace korva {

// A whole number from `least` to `most` written in decimal digits only: no sign, no spaces, no
// other base; nothing for any other text, or a number out of the range or the type.
template <typename Number>
std::optional<Number> parseDecimal(std::string_view text, Number least, Number most) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < least || value > most) {
    return std::nullopt;
  }
  return value;
}

}  // namespace korva
