// Walls fading after an elimination, and the settlement: the winner, grey walls, the bonus.
#include "round/settlement.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <vector>

#include "support/headless_game.h"
#include "support/round_fixtures.h"

namespace korva {
namespace {

using namespace round_test;

constexpr PaletteColour kGrey{30, 30, 30};

TEST(FadeWall, EachRiderFadesItsOwnWallThroughItsColoursToGrey) {
  struct FadeCase {
    int rider;
    PaletteColour atTwo;
  };
  const FadeCase cases[] = {{1, {2, 2, 30}}, {2, {2, 30, 2}}, {3, {30, 2, 2}}, {4, {30, 30, 2}}};
  for (const FadeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "rider " << c.rider);
    HeadlessGame h;
    h.display.setMode(DisplayMode::Graphics640x480);
    applyColourTable(h.display);
    h.game.round.riders[c.rider].fadeCount = 1;
    const auto before = h.display.palette();

    fadeWall(h.game, c.rider);
    EXPECT_EQ(h.game.round.riders[c.rider].fadeCount, 2);
    EXPECT_EQ(h.display.paletteEntry(c.rider + 6), c.atTwo);
    auto others = h.display.palette();
    others[static_cast<std::size_t>(c.rider + 6)] = before[static_cast<std::size_t>(c.rider + 6)];
    EXPECT_EQ(others, before) << "only the rider's wall colour changes";

    for (int n = 3; n <= 30; ++n) fadeWall(h.game, c.rider);
    EXPECT_EQ(h.game.round.riders[c.rider].fadeCount, 30);
    EXPECT_EQ(h.display.paletteEntry(c.rider + 6), kGrey);

    // Complete: nothing changes any more.
    h.display.setPaletteEntry(c.rider + 6, colourValue(tableColour(c.rider + 6)));
    fadeWall(h.game, c.rider);
    EXPECT_EQ(h.game.round.riders[c.rider].fadeCount, 30);
    EXPECT_EQ(h.display.paletteEntry(c.rider + 6), tableColour(c.rider + 6));
  }
}

// A virtual clock that lets the test look at the screen at every sleep.
class WatchedClock final : public Clock {
 public:
  Instant now() override { return inner_.now(); }
  void sleepUntil(Instant deadline) override {
    inner_.sleepUntil(deadline);
    deadlines.push_back(deadline);
    if (onSleep) onSleep();
  }
  std::function<void()> onSleep;
  std::vector<Instant> deadlines;

 private:
  VirtualClock inner_;
};

struct SettleCase {
  const char* what;
  std::array<int, 4> fadeCounts;
  int winner;
};

TEST(SettleRound, WinnerGreyWallsAndABonusCountedUpVisibly) {
  const SettleCase cases[] = {
      {"green survives, crossing into four digits", {5, 0, 30, 1}, 2},
      {"yellow survives", {1, 29, 2, 0}, 4},
      {"no survivor", {12, 1, 30, 1}, kNoRider},
  };
  for (const SettleCase& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessGame h;
    WatchedClock clock;
    Game game{h.display, h.keyboard, h.tones, h.chance, clock};
    preparePassableScreen(h.display);
    game.glyphs = distinctGlyphs();
    game.session.roundWinner = 3;  // the last round's, to be replaced
    for (int p = 1; p <= kRiderCount; ++p) {
      game.round.riders[p].fadeCount = c.fadeCounts[static_cast<std::size_t>(p - 1)];
      game.session.score[p] = 990 + p;
      drawNumber(h.display, game.glyphs, kScoreReadoutX, scoreReadoutY(p), game.session.score[p]);
    }
    const RiderTable<std::int32_t> before = game.session.score;
    const auto pictureBefore =
        std::vector<std::uint8_t>(h.display.pixels().begin(), h.display.pixels().end());
    std::vector<long> shown;
    clock.onSleep = [&] {
      if (c.winner == kNoRider) return;
      shown.push_back(readoutShown(h.display, game.glyphs, c.winner).value_or(-1));
      EXPECT_EQ(shown.back(), game.session.score[c.winner]);
    };
    const Instant start = clock.now();

    settleRound(game);

    EXPECT_EQ(game.session.roundWinner, c.winner);
    for (int p = 1; p <= kRiderCount; ++p) {
      SCOPED_TRACE(testing::Message() << "rider " << p);
      EXPECT_EQ(h.display.paletteEntry(p + 6), p == c.winner ? tableColour(p + 6) : kGrey);
      EXPECT_EQ(game.session.score[p], before[p] + (p == c.winner ? 500 : 0));
    }
    if (c.winner == kNoRider) {
      EXPECT_TRUE(clock.deadlines.empty());
      EXPECT_TRUE(
          std::equal(pictureBefore.begin(), pictureBefore.end(), h.display.pixels().begin()))
          << "nothing is drawn without a winner";
      continue;
    }
    // 100 increments of 5, each on the screen for 10 ms.
    std::vector<long> expected;
    for (int i = 1; i <= 100; ++i) expected.push_back(before[c.winner] + 5 * i);
    EXPECT_EQ(shown, expected);
    ASSERT_EQ(clock.deadlines.size(), 100u);
    for (std::size_t i = 0; i < clock.deadlines.size(); ++i) {
      EXPECT_EQ(clock.deadlines[i] - start,
                std::chrono::milliseconds{10} * static_cast<int>(i + 1));
    }
  }
}

}  // namespace
}  // namespace korva
