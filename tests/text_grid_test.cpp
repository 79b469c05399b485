// Text on the framebuffer: whole cells in the font, the cursor, new lines and print zones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/planar_image.h"
#include "platform/raster.h"
#include "support/pictures.h"

namespace korva {
namespace {

using namespace pictures;

using TextGridTest = ScreenTest;

// ---- text -------------------------------------------------------------------------------------

TEST_F(TextGridTest, EachCharacterWritesItsWholeCellAndAdvancesOneColumn) {
  // Rows and columns count from 1, and the text starts in the cell at (row, column).
  struct Case {
    std::string text;
    int row;
    int column;
    int colour;
  };
  // The middle string is built with an explicit length of 3, because conversion from a plain
  // literal would stop at its leading zero byte. The shaded blocks start at column 77 of 80, so
  // they fill 77 to 80 and exercise the last cell of the last row.
  const Case cases[] = {
      {"A", 3, 5, 12},
      {"\x08", 1, 1, 15},  // a glyph, not a backspace
      {std::string("\x00\x01\xFF", 3), 7, 40, 1},
      {"\xB0\xB1\xB2\xDB", 30, 77, 14},
      {"Korva g", 15, 1, 9},
  };
  for (const Case& c : cases) {
    // Both the screen and the expected picture start out in colour 6, so a pixel written outside
    // the cells of the text shows up as a difference.
    paintScreen(display.frame, 6);
    display.text.setColour(c.colour);
    display.text.setPosition(c.row, c.column);
    display.text.print(c.text);

    Picture expected(640, 480, 6);
    for (std::size_t i = 0; i < c.text.size(); ++i) {
      // The cast goes through an unsigned byte because char may be signed: "\xFF" would otherwise
      // become -1 rather than glyph 255.
      expected.stampGlyph(c.row, c.column + static_cast<int>(i),
                          static_cast<std::uint8_t>(c.text[i]), c.colour);
    }
    EXPECT_TRUE(showsPicture(display.frame, expected)) << c.text;
    EXPECT_EQ(display.text.row(), c.row);
    // Filling the last column does not wrap at once. Four characters from column 77 leave the
    // cursor at 81, one past the grid, still on row 30.
    EXPECT_EQ(display.text.column(), c.column + static_cast<int>(c.text.size()));
  }
}

TEST_F(TextGridTest, NumbersPrintAsSignCellDigitsAndOneBlank) {
  struct Case {
    long long value;
    std::string cells;
  };
  // The first cell is a minus sign or a blank and the last is a blank, so -5 and 0 both take three
  // cells and move the cursor from column 3 to 6.
  const Case cases[] = {{-5, "-5 "}, {0, " 0 "}, {12345, " 12345 "}, {-32768, "-32768 "}};
  for (const Case& c : cases) {
    paintScreen(display.frame, 6);
    display.text.setColour(14);
    display.text.setPosition(2, 3);
    display.text.printNumber(c.value);

    Picture expected(640, 480, 6);
    for (std::size_t i = 0; i < c.cells.size(); ++i) {
      expected.stampGlyph(2, 3 + static_cast<int>(i), static_cast<std::uint8_t>(c.cells[i]), 14);
    }
    EXPECT_TRUE(showsPicture(display.frame, expected)) << c.value;
    EXPECT_EQ(display.text.column(), 3 + static_cast<int>(c.cells.size())) << c.value;
  }
}

TEST_F(TextGridTest, NewLinesAndPrintZonesMoveTheCursor) {
  struct Case {
    int column;
    std::string text;
    TextEnding ending;
    int rowAfter;  // relative to the starting row
    int columnAfter;
  };
  // Zones start every 14 columns: 1, 15, 29, 43 and 57. Ten characters from column 44 leave the
  // cursor at 54, so the next zone is 57. An empty text still moves on, from 30 to 43.
  const Case cases[] = {
      {33, "ab", TextEnding::NewLine, 1, 1},    {1, "", TextEnding::NewLine, 1, 1},
      {1, "ab", TextEnding::None, 0, 3},        {1, "ab", TextEnding::NextZone, 0, 15},
      {10, "abc", TextEnding::NextZone, 0, 15}, {15, "a", TextEnding::NextZone, 0, 29},
      {30, "", TextEnding::NextZone, 0, 43},    {44, "abcdefghij", TextEnding::NextZone, 0, 57},
      {57, "a", TextEnding::NextZone, 1, 1},  // only 10 columns after 71: a new line
      {70, "abc", TextEnding::NextZone, 1, 1},
  };
  for (const Case& c : cases) {
    display.text.setPosition(8, c.column);
    display.text.print(c.text, c.ending);
    EXPECT_EQ(display.text.row(), 8 + c.rowAfter) << c.column << " \"" << c.text << "\"";
    EXPECT_EQ(display.text.column(), c.columnAfter) << c.column << " \"" << c.text << "\"";
  }

  display.text.setPosition(7, 20);
  display.text.newLine();
  EXPECT_EQ(display.text.row(), 8);
  EXPECT_EQ(display.text.column(), 1);
  display.text.printNumber(7, TextEnding::NextZone);  // " 7 " then on to the second zone
  EXPECT_EQ(display.text.column(), 15);
}

// However far text runs, it lands in a cell of the grid and nothing is written outside the
// framebuffer (the sanitizer build watches the writes).
TEST_F(TextGridTest, TextPastTheLastRowOrColumnStaysOnTheScreen) {
  // Zero can stand for the last row or column because real positions start at 1. The grid size
  // differs between modes, so it is looked up once the mode is set.
  struct Case {
    DisplayMode mode;
    int row;     // 0: the last row
    int column;  // 0: the last column
    int length;
    int newLines;
  };
  const Case cases[] = {
      {DisplayMode::Graphics640x480, 0, 0, 2, 0},   {DisplayMode::Graphics640x480, 0, 79, 5, 0},
      {DisplayMode::Graphics640x480, 0, 1, 300, 0}, {DisplayMode::Graphics640x480, 29, 5, 1, 40},
      {DisplayMode::Graphics320x200, 0, 0, 2, 0},   {DisplayMode::Graphics320x200, 0, 1, 100, 3},
  };
  for (const Case& c : cases) {
    display.setMode(c.mode);
    const int rows = display.text.rows();
    const int columns = display.text.columns();
    display.text.setPosition(c.row == 0 ? rows : c.row, c.column == 0 ? columns : c.column);
    for (int i = 0; i < c.newLines; ++i) display.text.newLine();
    // The closing Z differs from the run of A's, so the final character can be told from its
    // neighbours. The length must be at least 1, since length - 1 is converted to an unsigned
    // size.
    display.text.print(std::string(static_cast<std::size_t>(c.length - 1), 'A') + "Z");
    SCOPED_TRACE(std::to_string(display.frame.width()) + " wide, from " + std::to_string(c.row) +
                 ", " + std::to_string(c.column));

    // The pixel buffer must still be exactly width times height, so running past the edge has not
    // resized it.
    ASSERT_EQ(display.frame.pixels().size(), static_cast<std::size_t>(display.frame.width()) *
                                                 static_cast<std::size_t>(display.frame.height()));
    ASSERT_GE(display.text.row(), 1);
    ASSERT_LE(display.text.row(), rows);
    // At least one character was printed, so the cursor stands right of a cell and column 1 is
    // impossible. The upper bound is columns + 1, the position after a filled last column.
    ASSERT_GE(display.text.column(), 2);
    ASSERT_LE(display.text.column(), columns + 1);
    // The last character is in the cell just before the cursor.
    Picture expected(display.frame);
    // The expected picture is a copy of the screen with Z stamped before the cursor. They match
    // only if that Z was already there; the other cells are not judged here.
    expected.stampGlyph(display.text.row(), display.text.column() - 1, 'Z', display.text.colour());
    EXPECT_TRUE(showsPicture(display.frame, expected));
  }
}

TEST_F(TextGridTest, EachModeHasAGridOfWholeCellsFillingItsWidth) {
  struct Case {
    DisplayMode mode;
    int columns;
    int rows;
  };
  // The small mode's grid is derived from the cell size, and integer division drops any partial
  // row at the bottom.
  const Case cases[] = {
      {DisplayMode::Graphics640x480, 80, 30},
      {DisplayMode::Graphics320x200, 320 / kTextCellWidth, 200 / kTextCellHeight}};
  for (const Case& c : cases) {
    display.setMode(c.mode);
    EXPECT_EQ(display.text.columns(), c.columns);
    EXPECT_EQ(display.text.rows(), c.rows);
    // The far corner cell lands exactly in the far corner of the grid.
    paintScreen(display.frame, 6);
    display.text.setColour(10);
    display.text.setPosition(c.rows, c.columns);
    display.text.print("\xDB");
    Picture expected(display.frame.width(), display.frame.height(), 6);
    expected.stampGlyph(c.rows, c.columns, 0xDB, 10);
    EXPECT_TRUE(showsPicture(display.frame, expected)) << display.frame.width();
    // Pixels count from 0 and cells from 1, so the last pixel of column n is n times the cell
    // width, minus 1. Glyph 0xDB must ink that corner in the text colour.
    EXPECT_EQ(display.frame.getPixel(c.columns * kTextCellWidth - 1, c.rows * kTextCellHeight - 1),
              10);
  }
}

}  // namespace
}  // namespace korva
