// Reading the digit pictures from their text and making their glyph files.
#include "tools/digit_glyph_source.h"

#include <optional>

#include "core/colour_table.h"
#include "core/digit_glyphs.h"
#include "platform/planar_image.h"
#include "render/glyph_file.h"

namespace korva {

namespace {

// Where the pictures were saved from, in the files' load header; the loader ignores both.
constexpr std::uint16_t kGlyphSaveSegment = 0xA000;
constexpr std::uint16_t kGlyphSaveOffset = 0x0000;

std::optional<std::uint8_t> pictureColour(char c) {
  switch (c) {
    case kPictureBackground:
      return 0;
    // The digits are drawn in the two indices that no palette effect of a round or the flash
    // touches, so the readouts keep their colours while trails turn white and the arena flashes.
    case kPictureFace:
      return colour::kDigitFace;
    case kPictureShade:
      return colour::kDigitShade;
    default:
      return std::nullopt;
  }
}

bool isNote(std::string_view line) {
  return line.empty() || line.front() == ';';
}

std::string atLine(int lineNumber, std::string_view what) {
  return "line " + std::to_string(lineNumber) + ": " + std::string{what};
}

}  // namespace

std::variant<DigitPictures, std::string> parseDigitPictures(std::string_view text) {
  DigitPictures pictures{};
  std::array<bool, 10> seen{};
  int current = -1;  // the digit whose rows are being read
  int row = 0;
  int lineNumber = 0;
  while (!text.empty()) {
    const auto lineEnd = text.find('\n');
    std::string_view line = text.substr(0, lineEnd);
    text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (current >= 0) {
      if (line.size() != 8) return atLine(lineNumber, "a picture row must be 8 characters");
      for (std::size_t column = 0; column < 8; ++column) {
        const auto colour = pictureColour(line[column]);
        if (!colour) return atLine(lineNumber, "a picture row holds only '.', '#' and '+'");
        pictures[static_cast<std::size_t>(current)][static_cast<std::size_t>(row) * 8 + column] =
            *colour;
      }
      if (++row == 16) current = -1;
      continue;
    }
    if (isNote(line)) continue;
    constexpr std::string_view kDigitLine = "digit ";
    if (line.size() != kDigitLine.size() + 1 || !line.starts_with(kDigitLine) ||
        line.back() < '0' || line.back() > '9') {
      return atLine(lineNumber, "expected \"digit 0\" .. \"digit 9\"");
    }
    current = line.back() - '0';
    if (seen[static_cast<std::size_t>(current)]) return atLine(lineNumber, "digit given twice");
    seen[static_cast<std::size_t>(current)] = true;
    row = 0;
  }
  if (current >= 0) return atLine(lineNumber, "a picture needs 16 rows");
  for (std::size_t digit = 0; digit < seen.size(); ++digit) {
    if (!seen[digit]) return "digit " + std::to_string(digit) + " has no picture";
  }
  return pictures;
}

std::vector<std::uint8_t> digitImageRecord(const DigitPicture& picture) {
  return makePlanarImage(kGlyphWidth, kGlyphHeight, picture);
}

std::vector<std::uint8_t> digitGlyphFile(const DigitPicture& picture) {
  return makeGlyphFile(digitImageRecord(picture), kGlyphFileMarker, kGlyphSaveSegment,
                       kGlyphSaveOffset);
}

}  // namespace korva
