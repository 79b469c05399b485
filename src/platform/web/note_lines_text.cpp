// Note lines as text for the page.
#include "platform/web/note_lines_text.h"

#include <array>
#include <cstdio>

namespace korva {

std::string noteLinesText(const std::vector<NoteLine>& lines) {
  std::string text;
  for (const NoteLine& line : lines) {
    std::array<char, 8> colour{};
    std::snprintf(colour.data(), colour.size(), "%06x", line.colour & 0xFFFFFFu);
    text += colour.data();
    text += '\t';
    // A line is one line: anything that would break it or the fields is left out.
    for (const char c : line.text) {
      if (c != '\n' && c != '\t' && c != '\r') text += c;
    }
    text += '\n';
  }
  return text;
}

}  // namespace korva
