// The state checksum's text.
#include "session/state_checksum.h"

#include <array>

namespace korva {

// Fills the text from its last character back, one digit for each low four bits, so leading zeros
// stay: 0x2f gives fourteen zeros and "2f".
std::string checksumText(std::uint64_t checksum) {
  static constexpr std::array<char, 16> kDigits{'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[checksum & 0xF];
    checksum >>= 4;
  }
  return text;
}

}  // namespace korva
