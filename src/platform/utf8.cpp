/*
 * Decodes UTF-8 in one pass: the lead byte's high bits give the sequence length, and each byte
 * after it adds six bits to the value.
 */
#include "platform/utf8.h"

#include <cstddef>

namespace korva {

std::vector<char32_t> decodeUtf8(std::string_view text) {
  std::vector<char32_t> characters;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
      length = 1;
      value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      value = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      value = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      value = lead & 0x07u;
    }
    // Length stays 0 for a stray continuation byte or a lead from 0xF8 up; the size check keeps
    // the loop inside the text.
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      // For C3 A9: 0x03 << 6 | 0x29 = 0xE9.
      value = value << 6 | (next & 0x3Fu);
    }
    if (valid) {
      characters.push_back(value);
      i += length;
    } else {
      characters.push_back(kUnusableCharacter);
      // One byte only, so a good character after a broken lead is still found.
      ++i;
    }
  }
  return characters;
}

}  // namespace korva
