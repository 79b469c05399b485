// The rules a window backend shows the picture by: where it goes in the window, how often it is
// shown, and how Alt+Enter presses become switches between window and full screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "platform/full_screen_requests.h"
#include "platform/picture_fit.h"
#include "platform/refresh_pacer.h"

namespace korva {
namespace {

using std::chrono::milliseconds;

const Instant kStart{milliseconds{10'000}};
Instant at(int ms) {
  return kStart + milliseconds{ms};
}

TEST(PictureFitTest, TheLargest4To3RectangleCentredInTheWindow) {
  struct Case {
    const char* name;
    int windowWidth;
    int windowHeight;
    PictureRect expected;
  };
  const Case cases[] = {
      {"the game's own size", 640, 480, {0, 0, 640, 480}},
      {"twice the size: whole pixels", 1280, 960, {0, 0, 1280, 960}},
      {"wide desktop: bars left and right", 1920, 1080, {240, 0, 1440, 1080}},
      {"wide, and filled past the last whole scale", 1366, 768, {171, 0, 1024, 768}},
      {"tall: bars above and below", 1280, 1024, {0, 32, 1280, 960}},
      {"narrow portrait window", 480, 800, {0, 220, 480, 360}},
      {"odd sizes round to the nearest pixel", 1001, 1000, {0, 124, 1001, 751}},
      {"a height that does not divide by 3", 1000, 700, {33, 0, 933, 700}},
      {"smaller than the game", 320, 200, {26, 0, 267, 200}},
      {"one pixel", 1, 1, {0, 0, 1, 1}},
      {"empty", 0, 480, {0, 0, 0, 0}},
      {"nonsense", -5, -5, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const PictureRect fit = fitPicture(c.windowWidth, c.windowHeight);
    EXPECT_EQ(fit, c.expected) << c.name;
    // Whatever the window, the picture lies inside it and touches two opposite sides.
    if (c.windowWidth > 0 && c.windowHeight > 0) {
      EXPECT_GE(fit.x, 0) << c.name;
      EXPECT_GE(fit.y, 0) << c.name;
      EXPECT_LE(fit.x + fit.width, c.windowWidth) << c.name;
      EXPECT_LE(fit.y + fit.height, c.windowHeight) << c.name;
      EXPECT_TRUE(fit.width == c.windowWidth || fit.height == c.windowHeight) << c.name;
    }
  }
}

TEST(PictureFitTest, EveryWindowUpTo4KIsFilledAsFarAsA4To3PictureGoes) {
  for (int height = 1; height <= 2160; height += 37) {
    for (int width = 1; width <= 3840; width += 53) {
      const PictureRect fit = fitPicture(width, height);
      ASSERT_TRUE(fit.width == width || fit.height == height) << width << " x " << height;
      ASSERT_LE(fit.x + fit.width, width) << width << " x " << height;
      ASSERT_LE(fit.y + fit.height, height) << width << " x " << height;
      // 4:3 to within the pixel rounding.
      ASSERT_LE(std::abs(fit.width * 3 - fit.height * 4), 4) << width << " x " << height;
    }
  }
}

TEST(RefreshPacerTest, ShowsAtMostOncePerRefresh) {
  constexpr Duration kRefresh = milliseconds{16};
  RefreshPacer pacer{kRefresh};
  EXPECT_EQ(pacer.nextShow(false), std::nullopt) << "nothing new: nothing to wait for";
  EXPECT_TRUE(pacer.due(at(0), true)) << "the first picture at once";
  pacer.shown(at(0), milliseconds{1});

  EXPECT_FALSE(pacer.due(at(5), true)) << "a change within the refresh waits";
  EXPECT_EQ(pacer.nextShow(true), at(16));
  EXPECT_TRUE(pacer.due(at(16), true)) << "...for the next slot";
  pacer.shown(at(16), milliseconds{1});

  EXPECT_FALSE(pacer.due(at(500), false)) << "no news, no present";
  EXPECT_TRUE(pacer.due(at(500), true)) << "after a quiet spell, at once";
  pacer.shown(at(500), milliseconds{1});

  pacer.setInterval(milliseconds{7});
  pacer.shown(at(501), milliseconds{1});
  EXPECT_EQ(pacer.nextShow(true), at(508)) << "a faster display, shorter slots";
}

TEST(RefreshPacerTest, AStreamOfChangesIsShownOncePerSlot) {
  RefreshPacer pacer{milliseconds{16}};
  std::vector<int> shown;
  for (int ms = 0; ms < 100; ++ms) {  // the picture changes every millisecond
    if (pacer.due(at(ms), true)) {
      shown.push_back(ms);
      pacer.shown(at(ms), milliseconds{1});
    }
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 16, 32, 48, 64, 80, 96}));
}

// What showing a picture is expected to cost: the least of the last few, so one slow present
// does not hold the rest back, and less and less the longer ago it was measured.
TEST(RefreshPacerTest, ExpectsTheLeastRecentCostAndForgetsOldOnes) {
  using std::chrono::microseconds;
  RefreshPacer pacer{milliseconds{16}};
  EXPECT_EQ(pacer.expectedCost(at(0)), Duration{}) << "nothing measured yet";

  pacer.shown(at(0), milliseconds{24});  // the first present in a new window is slow
  EXPECT_EQ(pacer.expectedCost(at(24)), milliseconds{24});
  EXPECT_EQ(pacer.expectedCost(at(24 + 250)), milliseconds{12}) << "a quarter second on";
  EXPECT_EQ(pacer.expectedCost(at(24 + 1000)), microseconds{1500}) << "a second on";

  pacer.shown(at(1000), milliseconds{4});
  pacer.shown(at(1016), microseconds{4500});
  EXPECT_EQ(pacer.expectedCost(at(1021)), milliseconds{4}) << "the least of the recent ones";

  for (int i = 0; i < static_cast<int>(RefreshPacer::kCostsRemembered); ++i) {
    pacer.shown(at(1032 + 16 * i), milliseconds{6});
  }
  EXPECT_EQ(pacer.expectedCost(at(1032 + 16 * 8)), milliseconds{6}) << "older ones forgotten";
}

// Presses and switches on one timeline; each switch takes the window system `switchMs`.
struct SwitchLog {
  std::vector<std::pair<int, bool>> switches;  // when, and to full screen or not
};

SwitchLog runPresses(const std::vector<int>& pressesMs, int untilMs, int switchMs = 0) {
  FullScreenRequests requests{true};
  SwitchLog log;
  std::size_t next = 0;
  for (int ms = 0; ms <= untilMs; ++ms) {
    while (next < pressesMs.size() && pressesMs[next] <= ms) {
      requests.toggle();
      ++next;
    }
    if (const auto due = requests.nextSwitch(); due && at(ms) >= *due) {
      log.switches.emplace_back(ms, requests.wanted());
      ms += switchMs;
      requests.switched(requests.wanted(), at(ms));
    }
  }
  return log;
}

TEST(FullScreenRequestsTest, PressesBecomeFewSwitchesToTheStateAskedForLast) {
  constexpr int kGap = 500;
  static_assert(FullScreenRequests::kLeastGap == milliseconds{kGap});
  struct Case {
    const char* name;
    std::vector<int> pressesMs;
    std::vector<std::pair<int, bool>> switches;
  };
  const Case cases[] = {
      {"one press after a quiet spell: at once", {100}, {{100, false}}},
      {"a second press soon after waits out the gap", {100, 150}, {{100, false}, {600, true}}},
      {"two presses a while apart: each at once", {100, 900}, {{100, false}, {900, true}}},
      {"an odd burst inside the gap: one switch, to its last state",
       {100, 110, 120, 130},
       {{100, false}, {600, true}}},
      {"an even burst inside the gap cancels out", {100, 110, 120}, {{100, false}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runPresses(c.pressesMs, 3000).switches, c.switches) << c.name;
  }
}

TEST(FullScreenRequestsTest, AStormOfPressesSwitchesAtMostTwiceASecond) {
  std::vector<int> presses;
  for (int ms = 0; ms < 5000; ms += 1) presses.push_back(ms);  // 5,000 presses in 5 s
  presses.push_back(5000);                                     // an odd number in all
  // A switch that blocks for 100 ms, as with no window manager to answer.
  const SwitchLog log = runPresses(presses, 8000, 100);
  ASSERT_FALSE(log.switches.empty());
  EXPECT_LE(log.switches.size(), 11u);
  for (std::size_t i = 1; i < log.switches.size(); ++i) {
    EXPECT_GE(log.switches[i].first - log.switches[i - 1].first, 600) << "switch " << i;
  }
  EXPECT_EQ(log.switches.back().second, false) << "ends as the last press asked";
  EXPECT_LE(log.switches.back().first, 5000 + 600) << "and soon after it";
}

TEST(FullScreenRequestsTest, AFullScreenTheWindowSystemRefusedIsNotAskedForAgain) {
  FullScreenRequests requests{false};
  requests.toggle();
  ASSERT_EQ(requests.nextSwitch(), Instant::min()) << "asked: due at once";
  requests.switched(false, at(0));  // the window stayed a window
  EXPECT_EQ(requests.nextSwitch(), std::nullopt);
  EXPECT_FALSE(requests.wanted());
  requests.toggle();
  EXPECT_EQ(requests.nextSwitch(), at(500)) << "a new press asks again";
}

}  // namespace
}  // namespace korva
