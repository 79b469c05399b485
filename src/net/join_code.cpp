// Join codes and their text.
#include "net/join_code.h"

#include "net/wire.h"
#include "platform/system_random.h"

namespace korva {
namespace {

// Treats a code as a row of 5-bit groups, each an index into the 32 letters below. Writing takes
// the groups from the top down and parsing shifts them back in the same order, so both depend on
// this alphabet's order.
constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr int kLetters = kJoinCodeBits / 5;
constexpr std::uint64_t kCodeMask = (std::uint64_t{1} << kJoinCodeBits) - 1;

std::optional<unsigned> letterValue(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c == 'O') c = '0';
  if (c == 'I' || c == 'L') c = '1';
  const std::size_t at = kAlphabet.find(c);
  if (at == std::string_view::npos) return std::nullopt;
  return static_cast<unsigned>(at);
}

}  // namespace

std::uint64_t newJoinCode() {
  return systemRandomWord() & kCodeMask;
}

std::string joinCodeText(std::uint64_t code) {
  std::string text;
  for (int i = kLetters - 1; i >= 0; --i) {
    text += kAlphabet[(code >> (5 * i)) & 31];
    // With ten letters i runs from 9 down to 0, so the dash follows i == 5, the fifth letter.
    if (i == kLetters / 2) text += '-';
  }
  return text;
}

std::optional<std::uint64_t> parseJoinCode(std::string_view text) {
  std::uint64_t code = 0;
  int letters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // One dash, between the two halves.
    if (text[i] == '-' && letters == kLetters / 2 && i == static_cast<std::size_t>(letters)) {
      // From here i is one ahead of letters, so a second dash fails the test above and is refused
      // as a letter.
      continue;
    }
    const auto value = letterValue(text[i]);
    if (!value || letters == kLetters) return std::nullopt;
    code = (code << 5) | *value;
    ++letters;
  }
  if (letters != kLetters) return std::nullopt;
  return code;
}

}  // namespace korva
