// Text on the framebuffer: a grid of 8 x 16 character cells in the code page 437 font, with a
// cursor, a text colour, new lines and 14-column print zones.
#pragma once

#include <string_view>

#include "platform/framebuffer.h"

namespace korva {

enum class TextEnding {
  None,
  NewLine,
  NextZone,  // on to the next 14-column print zone, or a new line when none is left
};

inline constexpr int kTextCellWidth = 8;
inline constexpr int kTextCellHeight = 16;

class TextGrid {
 public:
  explicit TextGrid(Framebuffer& frame) : frame_(frame) {}
  TextGrid(const TextGrid&) = delete;
  TextGrid& operator=(const TextGrid&) = delete;

  // The grid of the framebuffer's current mode, cursor home, default colour: after a mode change.
  void reset();
  // Cursor to row 1, column 1.
  void home();

  // Rows and columns count from 1.
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int row() const { return cursorRow_; }
  int column() const { return cursorColumn_; }
  void setPosition(int row, int column);
  void setColumn(int column);  // the row stays
  void setColour(int index);
  int colour() const { return colour_; }

  // Each byte is a code page 437 character drawn as its glyph (code 8 included) over its whole
  // cell: glyph pixels in the text colour, the rest in index 0.
  void print(std::string_view text, TextEnding ending = TextEnding::None);
  // Sign cell (blank or "-"), the digits, one blank.
  void printNumber(long long value, TextEnding ending = TextEnding::None);
  void newLine();

 private:
  void drawCharacter(std::uint8_t code);
  void nextZone();
  void scrollUp();

  Framebuffer& frame_;
  int rows_ = 0;
  int columns_ = 0;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  int colour_ = 15;
};

}  // namespace korva
