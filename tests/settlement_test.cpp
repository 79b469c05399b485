// The settlement: the winner, grey walls, and the bonus counted up where it can be seen.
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

// Palette entry p + 6 is expected to hold this grey once the round is settled, for each rider p
// who did not win.
constexpr PaletteColour kGrey{30, 30, 30};

// A virtual clock that lets the test look at the screen at every sleep.
class WatchedClock final : public Clock {
 public:
  Instant now() override { return inner_.now(); }
  // The inner clock moves first, so when onSleep runs, now() has already reached the deadline
  // while the screen is still as the game left it on going to sleep.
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

// A screen that records what it was asked to show, each time the game waits for it.
class WatchedPresentation final : public Presentation {
 public:
  void waitUntilShown() override {
    if (onShow) onShow();
  }
  std::function<void()> onShow;
};

struct SettleCase {
  const char* what;
  // Indexed by rider number less one. The winner in each case is the rider whose count is 0, and
  // with no 0 there is no winner.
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
    WatchedPresentation screen;
    Game game{h.play, h.keyboard, h.tones, h.chance, clock, screen};
    preparePassableScreen(h.display);
    const DigitGlyphs glyphs = distinctGlyphs();
    game.digits = decodeDigitGlyphs(glyphs);
    game.play.session.roundWinner = 3;  // the last round's, to be replaced
    for (int p = 1; p <= kRiderCount; ++p) {
      game.play.round.riders[p].fadeCount = c.fadeCounts[static_cast<std::size_t>(p - 1)];
      game.play.session.score[p] = 990 + p;
      drawNumber(h.display.frame, game.digits, kScoreReadoutX, scoreReadoutY(p),
                 game.play.session.score[p]);
    }
    const RiderTable<std::int32_t> before = game.play.session.score;
    const auto pictureBefore =
        std::vector<std::uint8_t>(h.display.frame.pixels().begin(), h.display.frame.pixels().end());
    std::vector<long> slept;
    std::vector<long> shown;
    const auto readout = [&] {
      return readoutShown(h.display.frame, glyphs, c.winner).value_or(-1);
    };
    clock.onSleep = [&] {
      if (c.winner == kNoRider) return;
      slept.push_back(readout());
      EXPECT_EQ(slept.back(), game.play.session.score[c.winner]);
    };
    screen.onShow = [&] { shown.push_back(readout()); };
    const Instant start = clock.now();

    settleRoundWithBonus(game);

    EXPECT_EQ(game.play.session.roundWinner, c.winner);
    for (int p = 1; p <= kRiderCount; ++p) {
      SCOPED_TRACE(testing::Message() << "rider " << p);
      EXPECT_EQ(h.display.frame.paletteEntry(p + 6), p == c.winner ? tableColour(p + 6) : kGrey);
      EXPECT_EQ(game.play.session.score[p], before[p] + (p == c.winner ? 500 : 0));
    }
    if (c.winner == kNoRider) {
      EXPECT_TRUE(clock.deadlines.empty());
      EXPECT_TRUE(shown.empty());
      EXPECT_TRUE(
          std::equal(pictureBefore.begin(), pictureBefore.end(), h.display.frame.pixels().begin()))
          << "nothing is drawn without a winner";
      continue;
    }
    // 100 increments of 5, each held for 10 ms and until the screen has shown it.
    std::vector<long> expected;
    for (int i = 1; i <= 100; ++i) expected.push_back(before[c.winner] + 5 * i);
    EXPECT_EQ(slept, expected);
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
