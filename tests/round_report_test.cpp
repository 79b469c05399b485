// The round report read back cell by cell while it waits for its key, against a picture built
// from the report's layout; the win it books; and how the wait ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/colour_table.h"
#include "screens/round_report.h"
#include "support/headless_game.h"
#include "support/screen_text.h"

namespace korva {
namespace {

using screen_text::Cell;
using screen_text::Picture;
using screen_text::readCell;

// Shows the round report on a headless game and compares the screen it waits on, cell by cell,
// with a layout computed from the session. A test puts the result in game.session, queues a key,
// calls showReport() and then reads shown(), the picture the watching keyboard took. The key has
// to be queued first, because a script with no keys left ends the run with scriptExhausted set.
// The fixture starts from a dirty screen, so whatever the report does not reset turns up as a
// wrong cell or palette entry.
constexpr int kRows = 30;
constexpr int kColumns = 80;

// The game with a keyboard that sees the report as it waits.
struct WatchedGame {
  RunEnd showReport() {
    return headless.run([this](Game&) { showRoundReport(game); });
  }
  HeadlessGame headless;
  screen_text::WatchingKeyboard watcher{headless.keyboard, headless.display};
  Game game{headless.play,   watcher,        headless.tones,
            headless.chance, headless.clock, headless.presentation};
};

// A session as the round engine leaves it, on a screen as the round and the flash leave it.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override { leaveRoundMess(); }

  void leaveRoundMess() {
    Display& display = headless.display;
    display.setMode(DisplayMode::Graphics640x480);
    applyColourTable(display.frame);
    for (int y = 40; y < 400; ++y) {
      // The colours run from 1 to 15 and are never background 0: at (100, 40) it is 1 + 140 % 15 =
      // 6. A pixel of this area that is not cleared therefore shows.
      for (int x = 100; x < 600; ++x) display.frame.setPixel(x, y, 1 + (x + y) % 15);
    }
    display.frame.setPaletteEntry(2, colourValue({63, 63, 63}));  // an eliminated rider's line
    display.frame.setPaletteEntry(9, colourValue({30, 30, 30}));  // its greyed wall
    display.frame.setPaletteEntry(5, colourValue({1, 1, 1}));     // the flash's last grey
    display.text.setPosition(20, 40);
    display.text.setColour(9);
  }

  RunEnd showReport() { return rig.showReport(); }
  // The report as it waited; a black screen if it never looked at the keyboard.
  const Picture& shown() {
    static const Picture nothing{640, 480, 0};
    // EXPECT rather than ASSERT, since ASSERT can only be used in a function returning void.
    EXPECT_TRUE(watcher.seen().has_value()) << "the report never waited for a key";
    return watcher.seen() ? *watcher.seen() : nothing;
  }

  WatchedGame rig;
  HeadlessGame& headless = rig.headless;
  screen_text::WatchingKeyboard& watcher = rig.watcher;
  Game& game = rig.game;
};

struct Item {
  int row;
  int column;
  std::string text;
  int colour;
};

// A count as its field: sign cell, digits, one blank.
std::string field(int count) {
  // The sign cell is there for positive counts too, so the digits start one cell right of the
  // field: 12 gives " 12 " and -5 gives "-5 ".
  return (count < 0 ? "-" : " ") + std::to_string(std::abs(count)) + " ";
}

// The report's layout filled in from the session as it stands after the win is booked.
std::vector<Item> reportLayout(const GameSession& session) {
  const std::array<std::pair<std::string, int>, 5> winners{{
      {"NOBODY ... THE ROUND IS A DRAW!", 6},
      {"BLUE!", 1},
      {"GREEN!", 2},
      {"RED!", 3},
      {"YELLOW!", 4},
  }};
  // roundWinner indexes the table directly, so a draw has to be 0, and each rider's entry has the
  // rider's number as its colour: winner 2 gives GREEN! in colour 2.
  const auto& winner = winners[static_cast<std::size_t>(session.roundWinner)];
  std::vector<Item> items{
      {1, 1, "ROUND WON BY " + winner.first, winner.second},
      {3, 1, "GAME STATISTICS", 5},
      {5, 1, "WINS:", 5},
      {8, 1, "DEATHS", 5},
      {9, 1, "COLOUR", 6},
      {15, 1, "PRESS A KEY.", 5},
  };
  const std::array<int, 4> winColumns{1, 15, 29, 43};
  const std::array<std::string, 4> names{"BLUE", "GREEN", "RED", "YELLOW"};
  const std::array<std::string, 5> heads{"BY BLUE", "BY GREEN", "BY RED", "BY YELLOW", "BY WALLS"};
  for (int c = 1; c <= 5; ++c) items.push_back({9, 12 * c, heads[std::size_t(c - 1)], 6});
  for (int p = 1; p <= 4; ++p) {
    items.push_back({6, winColumns[std::size_t(p - 1)], field(session.wins[p]), p});
    items.push_back({9 + p, 1, names[std::size_t(p - 1)], p});
    for (int c = 1; c <= 5; ++c) {
      // Coloured by the cause of death, c, and not by the rider p whose row it is. The digits
      // start at 12 * c + 1, so those of column 2 start at cell 25.
      items.push_back({9 + p, 12 * c, field(session.deathTally.at(p, c)), c});
    }
  }
  return items;
}

// Every cell of the screen against the layout: its characters in their colours, blank
// wherever the layout has nothing.
void expectScreenMatches(const Picture& picture, const std::vector<Item>& items) {
  std::map<std::pair<int, int>, std::pair<char, int>> expected;
  for (const Item& item : items) {
    for (std::size_t i = 0; i < item.text.size(); ++i) {
      // insert() leaves an existing entry alone and reports it, so two items claiming one cell
      // fail here instead of one hiding the other. Blanks inside the texts claim their cells too.
      const auto [where, fresh] = expected.insert(
          {{item.row, item.column + static_cast<int>(i)}, {item.text[i], item.colour}});
      ASSERT_TRUE(fresh) << "the layout itself overlaps at row " << item.row;
    }
  }
  std::vector<std::string> wrong;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell cell = readCell(picture, row, column);
      const auto want = expected.find({row, column});
      const char character = want == expected.end() ? ' ' : want->second.first;
      // A blank matches in any colour; only a visible character has its colour compared.
      const bool right = cell.shows(static_cast<std::uint8_t>(character)) &&
                         (character == ' ' || cell.colour == want->second.second);
      if (!right) {
        // Collected rather than failed one by one, so a shifted screen of 2400 cells gives one
        // message.
        wrong.push_back("row " + std::to_string(row) + " column " + std::to_string(column) +
                        ": wants '" + character + "', shows code " +
                        std::to_string(cell.code().value_or(-1)) + " in colour " +
                        std::to_string(cell.colour));
      }
    }
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " cells wrong, first: " << wrong.front();
}

struct Tally {
  int rider;
  int colour;
  int count;
};

struct LayoutCase {
  const char* name;
  int winner;
  std::array<int, 4> winsBefore;
  std::array<int, 4> winsAfter;
  std::vector<Tally> tally;
};

TEST_F(ReportTest, ShowsTheWinnerWinsAndDeathsExactlyAsLaidOut) {
  std::vector<Tally> everyCellDifferent;
  for (int p = 1; p <= 4; ++p) {
    for (int c = 1; c <= 5; ++c) everyCellDifferent.push_back({p, c, 10 * p + c});
  }
  const std::vector<LayoutCase> cases{
      {"rider 2 wins the first round", 2, {0, 0, 0, 0}, {0, 1, 0, 0}, {}},
      {"a draw leaves the wins alone",
       kNoRider,
       {3, 1, 0, 2},
       {3, 1, 0, 2},
       {{1, 2, 1}, {2, 5, 1}, {4, 1, 1}}},
      {"riders killed by their own trails",
       4,
       {0, 2, 0, 0},
       {0, 2, 0, 1},
       {{1, 1, 1}, {3, 3, 2}, {2, 4, 1}}},
      {"counts of several digits",
       1,
       {11, 345, 0, 12},
       {12, 345, 0, 12},
       {{1, 1, 12}, {1, 2, 345}, {3, 4, 345}, {3, 5, 12}}},
      {"every tally cell different", 3, {1, 1, 1, 1}, {1, 1, 2, 1}, everyCellDifferent},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    leaveRoundMess();
    watcher.forget();
    GameSession& session = game.play.session;
    session = GameSession{};
    session.roundWinner = c.winner;
    for (int p = 1; p <= 4; ++p) session.wins[p] = c.winsBefore[std::size_t(p - 1)];
    for (const Tally& t : c.tally) session.deathTally.at(t.rider, t.colour) = t.count;
    headless.keyboard.press("k");

    ASSERT_FALSE(showReport().scriptExhausted);

    for (int p = 1; p <= 4; ++p) EXPECT_EQ(session.wins[p], c.winsAfter[std::size_t(p - 1)]);
    EXPECT_EQ(session.roundWinner, c.winner);
    expectScreenMatches(shown(), reportLayout(session));
  }
}

TEST_F(ReportTest, WinDigitsStandOneRightOfTheirPrintZones) {
  game.play.session.roundWinner = 2;
  headless.keyboard.press("k");
  ASSERT_FALSE(showReport().scriptExhausted);
  const std::array<std::pair<int, char>, 4> digits{{{2, '0'}, {16, '1'}, {30, '0'}, {44, '0'}}};
  for (int p = 1; p <= 4; ++p) {
    const auto [column, digit] = digits[std::size_t(p - 1)];
    const Cell cell = readCell(shown(), 6, column);
    EXPECT_TRUE(cell.shows(static_cast<std::uint8_t>(digit))) << column;
    EXPECT_EQ(cell.colour, p) << column;
  }
}

TEST_F(ReportTest, EachReportStartsAfreshAndBooksOnlyItsOwnRound) {
  game.play.session.roundWinner = 3;
  headless.keyboard.press("k");
  ASSERT_FALSE(showReport().scriptExhausted);

  watcher.forget();
  game.play.session.roundWinner = kNoRider;
  headless.keyboard.press("k");
  ASSERT_FALSE(showReport().scriptExhausted);

  EXPECT_EQ(game.play.session.wins[3], 1);
  expectScreenMatches(shown(), reportLayout(game.play.session));
}

TEST_F(ReportTest, PaletteIsTheColourTableWhileShownAndTheScreenIsClearAfter) {
  headless.keyboard.press("k");
  ASSERT_FALSE(showReport().scriptExhausted);

  EXPECT_EQ(shown().palette[0], (PaletteColour{0, 0, 0}));
  for (int i = 1; i <= kColourTableSize; ++i) {
    // Checked in the picture taken during the wait and again in the live frame afterwards, because
    // clearing the screen must leave the palette alone.
    EXPECT_EQ(shown().palette[std::size_t(i)], tableColour(i)) << i;
    EXPECT_EQ(headless.display.frame.paletteEntry(i), tableColour(i)) << i;
  }
  const auto pixels = headless.display.frame.pixels();
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t p) { return p == 0; }));
  EXPECT_EQ(headless.display.text.row(), 1);
  EXPECT_EQ(headless.display.text.column(), 1);
}

struct KeyCase {
  const char* name;
  std::vector<std::string> typedBefore;
  std::vector<std::string> presses;  // made while the report waits; "" is a modifier alone
  bool returns;
  long mostWaits;  // each wake-up of the wait
  std::vector<std::string> leftQueued;
};

TEST_F(ReportTest, AnyKeyEndsTheWaitAndIsUsedUp) {
  const std::vector<KeyCase> cases{
      {"a key already waiting", {"q"}, {}, true, 0, {}},
      {"two keys waiting: only the first is taken", {"q", "r"}, {}, true, 0, {"r"}},
      {"an arrow key", {}, {keys::kUp}, true, 1, {}},
      {"a function key", {}, {keys::kF1}, true, 1, {}},
      {"a modifier alone does not end it", {}, {"", "z"}, true, 2, {}},
      {"no key at all: it keeps waiting", {}, {}, false, 1, {}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedGame fresh;
    ScriptedKeyboard& keys = fresh.headless.keyboard;
    for (const std::string& key : c.typedBefore) keys.typeNow(key);
    for (const std::string& key : c.presses) keys.press(key, 1);  // after the first look

    const RunEnd end = fresh.showReport();

    EXPECT_FALSE(fresh.watcher.spun());
    EXPECT_EQ(!end.scriptExhausted, c.returns);
    // If the modifier alone ended the wait, z would still be pending here.
    EXPECT_EQ(keys.pending(), 0u);
    EXPECT_LE(keys.waits(), c.mostWaits);
    // Blocks between looks: one poll per wake-up, never a spin.
    if (c.returns) {
      // A modifier and then z makes 2 waits and 3 polls; a key already waiting makes 0 and 1.
      EXPECT_EQ(keys.polls(), keys.waits() + 1);
    }
    EXPECT_EQ(keys.queued(), c.leftQueued.size());
    for (const std::string& key : c.leftQueued) EXPECT_EQ(keys.pollKey(), key);
  }
}

}  // namespace
}  // namespace korva
