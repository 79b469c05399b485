// Whole decimal numbers as the command line, the game's files and its settings write them: one
// grammar for all, so a number typed on the command line reads as it would in a recording.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace korva {

// Written the one way the game writes it: "0", or digits with no leading zero. A seed given as
// "007" would be recorded as "7", and two spellings of one number are one too many.
inline bool isPlainDecimal(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  return text.size() == 1 || text[0] != '0';
}

// A whole number from `least` to `most` written as isPlainDecimal says: no sign, no spaces, no
// other base, no leading zero; nothing for any other text, or a number out of the range or the
// type.
template <typename Number>
std::optional<Number> parseDecimal(std::string_view text, Number least, Number most) {
  if (!isPlainDecimal(text)) return std::nullopt;
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < least || value > most) {
    return std::nullopt;
  }
  return value;
}

// Why `text` is no number parseDecimal takes, for a message: "N must be a whole number from 1
// to 100" (with `name` for N), saying so when leading zeros are all that is wrong.
template <typename Number>
std::string decimalRefusal(std::string_view name, std::string_view text, Number least,
                           Number most) {
  const std::string_view digits = text.substr(0, text.find_first_not_of('0'));
  const std::string_view rest = text.substr(digits.size());
  const std::string range = std::string{name} + " must be a whole number from " +
                            std::to_string(least) + " to " + std::to_string(most);
  if (!digits.empty() && text.size() > 1) {
    const std::string plain = rest.empty() ? "0" : std::string{rest};
    if (parseDecimal<Number>(plain, least, most)) {
      return range + ", written without leading zeros: " + plain;
    }
  }
  return range;
}

}  // namespace korva
