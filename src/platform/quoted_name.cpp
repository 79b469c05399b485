// Quoting names for messages.
#include "platform/quoted_name.h"

namespace korva {

// Copies the name byte by byte between two quote marks; backslashes are doubled, so a name holding
// a literal \n reads differently from one holding a newline.
std::string quotedName(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (const char c : name) {
    // Unsigned, because where char is signed a byte such as 0xC3 is negative and would pass the <
    // 0x20 test.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\r':
        quoted += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          quoted += "\\x";
          quoted += kHex[byte >> 4];
          quoted += kHex[byte & 0xf];
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

}  // namespace korva
