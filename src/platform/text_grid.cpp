// The text grid drawn on the framebuffer.
#include "platform/text_grid.h"

#include <algorithm>
#include <string>

#include "platform/font.h"

namespace korva {

namespace {
// Writes characters as pixels straight into the framebuffer, one cell at a time, at a cursor
// counted from 1. Printing moves the cursor and wraps at the right edge, and a new line on the
// bottom row scrolls the picture up instead. The grid has no cells until reset() has measured the
// frame, and the characters themselves are not stored, only their pixels.
constexpr int kZoneWidth = 14;
constexpr int kDefaultTextColour = 15;
}  // namespace

void TextGrid::reset() {
  // Whole 8 x 16 cells only: 80 x 30 in 640 x 480, 40 x 12 in 320 x 200.
  columns_ = frame_.width() / kTextCellWidth;
  rows_ = frame_.height() / kTextCellHeight;
  colour_ = kDefaultTextColour;
  home();
}

void TextGrid::home() {
  cursorRow_ = 1;
  cursorColumn_ = 1;
}

void TextGrid::setPosition(int row, int column) {
  // The inner max keeps the upper bound from falling below 1 while the grid has no rows, since
  // clamp is undefined for reversed bounds.
  cursorRow_ = std::clamp(row, 1, std::max(rows_, 1));
  setColumn(column);
}

void TextGrid::setColumn(int column) {
  cursorColumn_ = std::clamp(column, 1, std::max(columns_, 1));
}

void TextGrid::setColour(int index) {
  // Keeps the index within 0 to 15 by its low four bits: 17 becomes 1.
  colour_ = index & 0x0F;
}

void TextGrid::print(std::string_view text, TextEnding ending) {
  for (const char character : text) {
    // The wrap waits for the next character: 80 characters on an 80-column row leave the cursor at
    // column 81, so a full bottom row does not scroll yet, and a NewLine ending then moves down
    // one row, not two.
    if (cursorColumn_ > columns_) newLine();
    drawCharacter(static_cast<std::uint8_t>(character));
    ++cursorColumn_;
  }
  if (ending == TextEnding::NewLine) newLine();
  if (ending == TextEnding::NextZone) nextZone();
}

void TextGrid::printNumber(long long value, TextEnding ending) {
  // The magnitude as unsigned, so the most negative value has one too.
  const unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
  std::string text = value < 0 ? "-" : " ";
  text += std::to_string(magnitude);
  text += ' ';
  print(text, ending);
}

void TextGrid::newLine() {
  cursorColumn_ = 1;
  if (cursorRow_ < rows_) {
    ++cursorRow_;
  } else {
    scrollUp();
  }
}

void TextGrid::nextZone() {
  // Zones start at columns 1, 15, 29 and so on: from column 20 the next is 29. On 80 columns,
  // column 60 leads to 71, whose zone would end at 84, so a new line is taken.
  const int next = ((cursorColumn_ - 1) / kZoneWidth + 1) * kZoneWidth + 1;
  if (next + kZoneWidth - 1 > columns_) {
    newLine();
  } else {
    cursorColumn_ = next;
  }
}

void TextGrid::scrollUp() {
  // The text grid scrolls like a terminal's, so text never leaves the framebuffer.
  if (rows_ == 0) return;
  // Going from the top down, each pixel row is read before it is overwritten; the bottom text row
  // is left for the loop below to clear.
  for (int y = 0; y + kTextCellHeight < rows_ * kTextCellHeight; ++y) {
    const auto below = frame_.row(y + kTextCellHeight);
    std::copy(below.begin(), below.end(), frame_.writableRow(y).begin());
  }
  for (int y = (rows_ - 1) * kTextCellHeight; y < rows_ * kTextCellHeight; ++y) {
    const auto line = frame_.writableRow(y);
    std::fill(line.begin(), line.end(), std::uint8_t{0});
  }
}

void TextGrid::drawCharacter(std::uint8_t code) {
  if (rows_ == 0) return;
  const FontGlyph& glyph = cp437Font()[code];
  const auto left = static_cast<std::size_t>((cursorColumn_ - 1) * kTextCellWidth);
  const int top = (cursorRow_ - 1) * kTextCellHeight;
  const auto ink = static_cast<std::uint8_t>(colour_);
  for (int y = 0; y < kTextCellHeight; ++y) {
    const std::uint8_t bits = glyph[static_cast<std::size_t>(y)];
    const auto cell = frame_.writableRow(top + y).subspan(left, kTextCellWidth);
    for (std::size_t x = 0; x < kTextCellWidth; ++x) {
      // The highest bit is the leftmost pixel.
      cell[x] = (bits & (0x80 >> x)) ? ink : std::uint8_t{0};
    }
  }
}

}  // namespace korva
