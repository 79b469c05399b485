// The title screen read back cell by cell at the moment it waits for a key, and what that wait
// leaves in the keyboard queue.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/colour_table.h"
#include "screens/title.h"
#include "support/headless_game.h"
#include "support/screen_text.h"

namespace korva {
namespace {

using screen_text::Cell;
using screen_text::Picture;
using screen_text::readCell;
using screen_text::rowIsBlank;

constexpr int kColumns = 80;
constexpr std::uint8_t kInverseBullet = 8;
// The three shade codes rise with density, which lets the lower banner's check compare them as
// plain numbers.
constexpr std::uint8_t kSparse = 176;
constexpr std::uint8_t kMedium = 177;
constexpr std::uint8_t kDense = 178;
constexpr std::uint8_t kFull = 219;

class TitleTest : public ::testing::Test {
 protected:
  // The key press is scripted before the title runs, because showTitle does not return until its
  // wait for a key ends. The watcher keeps the picture from that wait, and the assertion guards
  // the dereference after it.
  void SetUp() override {
    headless.keyboard.press("x");
    showTitle(game);
    ASSERT_TRUE(watcher.seen().has_value());
    shown = *watcher.seen();
  }

  HeadlessGame headless;
  screen_text::WatchingKeyboard watcher{headless.keyboard, headless.display};
  Game game{headless.play,   watcher,        headless.tones,
            headless.chance, headless.clock, headless.presentation};
  Picture shown{0, 0, 0};
};

// One piece of a legend row as the layout gives it: either the columns of its inverse bullets
// (every other cell blank) or its key letters from its first column on.
struct LegendPiece {
  int row;
  int first;
  int last;
  int colour;
  // Bullets are absolute screen columns, whereas letters are placed relative to first: " W" with
  // first 7 puts the W in column 8.
  std::vector<int> bullets;
  std::string letters;
};

// Both ends are included, and the run is empty when first is greater than last.
std::vector<int> columnRun(int first, int last) {
  std::vector<int> run;
  for (int c = first; c <= last; ++c) run.push_back(c);
  return run;
}

std::vector<LegendPiece> legendLayout() {
  // Row 28 has an unbroken run of bullets from 8 to 34, so its list is assembled here: 2 + 27 + 2
  // = 31 columns.
  std::vector<int> row28Bullets{1, 2};
  for (const int c : columnRun(8, 34)) row28Bullets.push_back(c);
  row28Bullets.insert(row28Bullets.end(), {39, 40});
  // The pieces of each row adjoin and together span columns 1 to 63; a new piece starts where the
  // colour or the kind of content changes.
  return {
      {24,
       1,
       63,
       2,
       {1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31, 34, 37, 40, 44, 47, 50, 54, 57, 60, 63},
       ""},
      {25, 1, 6, 6, {1, 2, 5}, ""},
      {25, 7, 8, 11, {}, " W"},
      {25, 9, 25, 6, {11, 14, 17, 20, 23}, ""},
      {25, 26, 26, 12, {}, "I"},
      {25, 27, 56, 6, {29, 32, 35, 38, 40, 44, 47, 50, 54}, ""},
      {25, 57, 57, 14, {}, "8"},
      {25, 58, 63, 6, {60, 63}, ""},
      {26, 1, 5, 10, {1, 2, 3}, ""},
      {26, 6, 12, 11, {}, "A  S  D"},
      {26, 13, 23, 10, {15, 18, 21}, ""},
      {26, 24, 30, 12, {}, "J  K  L"},
      {26, 31, 53, 10, {33, 36, 39, 40}, ""},
      {26, 54, 60, 14, {}, "4  5  6"},
      {26, 61, 63, 10, {63}, ""},
      {27, 1, 46, 6, {1, 2, 3, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31, 34, 37, 38, 39, 40}, ""},
      {27, 47, 47, 13, {}, "U"},
      {27, 48, 63, 6, {54, 57, 60, 63}, ""},
      {28, 1, 43, 2, row28Bullets, ""},
      {28, 44, 50, 13, {}, "L  D  R"},
      {28, 51, 63, 2, {54, 57, 60, 63}, ""},
  };
}

struct ExpectedCell {
  std::uint8_t code;
  int colour;
};

TEST_F(TitleTest, LegendRowsShowTheKeysAndTheirFrameExactlyAsLaidOut) {
  // Keyed by row and column. A cell missing from the map is expected to be blank, which also
  // covers columns 64 to 80.
  std::map<std::pair<int, int>, ExpectedCell> expected;
  for (const LegendPiece& piece : legendLayout()) {
    for (const int c : piece.bullets) expected[{piece.row, c}] = {kInverseBullet, piece.colour};
    for (std::size_t i = 0; i < piece.letters.size(); ++i) {
      // Spaces between letters stay out of the map so that their cells are checked as blank.
      if (piece.letters[i] == ' ') continue;
      expected[{piece.row, piece.first + static_cast<int>(i)}] = {
          static_cast<std::uint8_t>(piece.letters[i]), piece.colour};
    }
  }
  for (int row = 24; row <= 28; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell cell = readCell(shown, row, column);
      const auto want = expected.find({row, column});
      if (want == expected.end()) {
        EXPECT_TRUE(cell.blank()) << "row " << row << " column " << column;
        continue;
      }
      // The code is widened to int for the message, since a stream would print a byte as a
      // character.
      EXPECT_TRUE(cell.shows(want->second.code))
          << "row " << row << " column " << column << " wants code " << int{want->second.code};
      EXPECT_EQ(cell.colour, want->second.colour) << "row " << row << " column " << column;
    }
  }
  // This count is taken from the screen without the layout table, so a slip in the table's row 24
  // cannot hide a wrong number of bullets.
  int bullets = 0;
  for (int column = 1; column <= kColumns; ++column) {
    bullets += readCell(shown, 24, column).shows(kInverseBullet) ? 1 : 0;
  }
  EXPECT_EQ(bullets, 21);
}

TEST_F(TitleTest, UpperBannerIsCutFromTheBarInRampColoursWithBlankSeparators) {
  // Column j of a letter box can only ever hold the bar's j-th shade.
  constexpr std::array<std::uint8_t, 8> kBar{kSparse, kMedium, kDense,  kFull,
                                             kFull,   kDense,  kMedium, kSparse};
  std::array<bool, 5> boxHasInk{};
  for (int row = 1; row <= 10; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell cell = readCell(shown, row, column);
      // Each letter box is 8 columns plus 2 blank ones. Column 23 gives box 2 and inBox 3, so its
      // shade must be kDense. Columns from 51 on belong to no letter.
      const int box = (column - 1) / 10;
      const int inBox = (column - 1) % 10 + 1;
      if (box >= 5 || inBox > 8) {
        EXPECT_TRUE(cell.blank()) << "row " << row << " column " << column;
        continue;
      }
      // Each stored row is printed twice, on an odd row and the even row below it.
      const Cell twin = readCell(shown, row % 2 == 1 ? row + 1 : row - 1, column);
      // Ink is compared but not colour, because the colour follows the screen row and so differs
      // between the two twins.
      EXPECT_EQ(cell.ink, twin.ink) << "row " << row << " column " << column;
      if (cell.blank()) continue;
      boxHasInk[static_cast<std::size_t>(box)] = true;
      EXPECT_TRUE(cell.shows(kBar[static_cast<std::size_t>(inBox - 1)]))
          << "row " << row << " column " << column;
      EXPECT_EQ(cell.colour, row) << "row " << row << " column " << column;
      // Shades 3 and 6 only occur inside a bar or its tail, which runs on to the box's edge.
      if (inBox == 3 || inBox == 6) {
        // The box's last letter column is box * 10 + 8: an inked column 13 requires 14 to 18 to be
        // inked too.
        for (int rest = column + 1; rest <= box * 10 + 8; ++rest) {
          EXPECT_FALSE(readCell(shown, row, rest).blank()) << "row " << row << " column " << rest;
        }
      }
    }
  }
  // Blank cells are skipped above, so without this check a missing letter would pass.
  for (int box = 0; box < 5; ++box) EXPECT_TRUE(boxHasInk[static_cast<std::size_t>(box)]) << box;
}

// The maximal runs of inked cells of a screen row, as their codes.
std::vector<std::vector<int>> inkRuns(const Picture& picture, int row) {
  std::vector<std::vector<int>> runs;
  bool inRun = false;
  for (int column = 1; column <= kColumns; ++column) {
    const Cell cell = readCell(picture, row, column);
    if (cell.blank()) {
      inRun = false;
      continue;
    }
    if (!inRun) runs.emplace_back();
    inRun = true;
    // A cell without a recognised code is recorded as -1, which keeps the run's length and matches
    // none of the shades.
    runs.back().push_back(cell.code().value_or(-1));
  }
  return runs;
}

// Returns 0 for a blank row, which cannot be mistaken for a column because they start at 1.
int firstInkColumn(const Picture& picture, int row) {
  for (int column = 1; column <= kColumns; ++column) {
    if (!readCell(picture, row, column).blank()) return column;
  }
  return 0;
}

TEST_F(TitleTest, LowerBannerLeansRightShadesToTheRightAndCastsAShadow) {
  constexpr std::array<int, 8> kColours{5, 6, 7, 8, 8, 7, 6, 5};
  for (int stored = 1; stored <= 8; ++stored) {
    // Stored rows 1 to 8 appear on screen rows 12 to 19; the eighth is the shadow.
    const int row = 11 + stored;
    SCOPED_TRACE("stored row " + std::to_string(stored));
    for (int column = 1; column <= kColumns; ++column) {
      const Cell cell = readCell(shown, row, column);
      if (cell.blank()) continue;
      EXPECT_LE(column, 70);
      EXPECT_TRUE(cell.shows(kSparse) || cell.shows(kMedium) || cell.shows(kDense)) << column;
      EXPECT_EQ(cell.colour, kColours[static_cast<std::size_t>(stored - 1)]) << column;
    }
    if (stored <= 7) {
      // The left edge moves one column left per row, from column 7 in stored row 1 to column 1 in
      // stored row 7. The shadow row is exempt.
      EXPECT_EQ(firstInkColumn(shown, row), 8 - stored);
    }

    const auto runs = inkRuns(shown, row);
    ASSERT_FALSE(runs.empty());
    for (const auto& run : runs) {
      // Equal neighbours are allowed, so 178 178 177 passes as dense to medium. The length check
      // makes the indexing of a second or next-to-last cell after it valid, because && stops on
      // false.
      const auto runIs = [&run](int head, int tail) {
        for (std::size_t i = 1; i < run.size(); ++i) {
          if (run[i] > run[i - 1]) return false;  // never denser to the right
        }
        return run.size() >= 2 && run.front() == head && run.back() == tail;
      };
      if (stored == 1) {
        // Medium may fill just the last cell here: 178 178 177 passes, 178 177 177 does not.
        EXPECT_TRUE(runIs(kDense, kMedium) && run[run.size() - 2] == kDense);
      } else if (stored <= 7) {
        EXPECT_TRUE(runIs(kDense, kSparse));
      } else {
        // The shadow has a single medium cell at its head, then sparse ones to the end.
        EXPECT_TRUE(runIs(kMedium, kSparse) && run[1] == kSparse);
      }
    }
  }
  // One shadow under each of the six letters, all within the letters' feet.
  EXPECT_EQ(inkRuns(shown, 19).size(), 6u);
  // Row 18 holds the letters' lowest stored row, so its last inked column bounds the shadow on the
  // right.
  int lastFoot = 0;
  for (int column = 1; column <= kColumns; ++column) {
    if (!readCell(shown, 18, column).blank()) lastFoot = column;
  }
  for (int column = lastFoot + 1; column <= kColumns; ++column) {
    EXPECT_TRUE(readCell(shown, 19, column).blank()) << column;
  }
}

TEST_F(TitleTest, CreditLineAndEmptyRowsSitWhereTheLayoutPutsThem) {
  // These rows separate the two banners, the credit line on row 22 and the legend on rows 24 to
  // 28, and close the screen below.
  for (const int row : {11, 20, 21, 23, 29, 30}) EXPECT_TRUE(rowIsBlank(shown, row)) << row;

  // Ink at columns 1 and 12, with blanks from 13 on, fixes the line's extent at twelve columns.
  EXPECT_FALSE(readCell(shown, 22, 1).blank());
  EXPECT_FALSE(readCell(shown, 22, 12).blank());
  for (int column = 1; column <= 12; ++column) {
    const Cell cell = readCell(shown, 22, column);
    const int code = cell.code().value_or(-1);
    // An unrecognised cell has become -1 and fails; code 0 is accepted beside the visible ASCII
    // range.
    EXPECT_TRUE(code == 0 || (code >= 33 && code <= 126)) << column;
    if (!cell.blank()) {
      EXPECT_EQ(cell.colour, 10) << column;
    }
  }
  for (int column = 13; column <= kColumns; ++column) {
    EXPECT_TRUE(readCell(shown, 22, column).blank()) << column;
  }
  // The cursor rests at the start of the row just below the legend.
  EXPECT_EQ(headless.display.text.row(), 29);
  EXPECT_EQ(headless.display.text.column(), 1);
}

TEST_F(TitleTest, PaletteIsTheRampThenTheColourTablesFirstFive) {
  EXPECT_EQ(headless.display.frame.mode(), DisplayMode::Graphics640x480);
  EXPECT_EQ(shown.palette[0], (PaletteColour{0, 0, 0}));
  // The upper banner uses its row number as colour, so these entries shade it from {18, 0, 3} on
  // row 1 to {18, 0, 30} on row 10.
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(shown.palette[static_cast<std::size_t>(i)], (PaletteColour{18, 0, 3 * i})) << i;
  }
  // Entry 11 takes table colour 1 and entry 15 takes colour 5; the legend's letters use entries 11
  // to 14.
  for (int i = 11; i <= 15; ++i) {
    EXPECT_EQ(shown.palette[static_cast<std::size_t>(i)], tableColour(i - 10)) << i;
  }
}

struct KeyWaitCase {
  const char* name;
  std::vector<std::string> typedBefore;
  std::string pressed;  // empty: a modifier alone
  // The polls expected once the title has returned, oldest key first; an empty string means
  // nothing is queued.
  std::vector<std::string> pollsAfter;
};

TEST(TitleKeyWaitTest, TheKeyThatEndsTheWaitStaysQueuedAndOlderKeysStayAhead) {
  const std::vector<KeyWaitCase> cases{
      {"a letter", {}, "x", {"x", ""}},
      {"an arrow", {}, keys::kUp, {keys::kUp, ""}},
      {"a modifier alone", {}, "", {""}},
      {"after a key typed before the title", {"a"}, "b", {"a", "b", ""}},
  };
  for (const KeyWaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessGame headless;
    // These keys are in the queue before the title starts, and they must not end its wait.
    for (const std::string& key : c.typedBefore) headless.keyboard.typeNow(key);
    headless.keyboard.press(c.pressed);
    const RunEnd end = headless.run([](Game& game) { showTitle(game); });
    ASSERT_FALSE(end.scriptExhausted);
    // The press was what ended the wait, and the title itself took nothing from the queue.
    EXPECT_EQ(headless.keyboard.pending(), 0u);
    // Checked before the loop below, which polls the keyboard itself.
    EXPECT_EQ(headless.keyboard.polls(), 0);
    for (const std::string& key : c.pollsAfter) EXPECT_EQ(headless.keyboard.pollKey(), key);
  }
}

}  // namespace
}  // namespace korva
