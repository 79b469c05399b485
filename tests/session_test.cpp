// The session's order of steps and the arena flash, watched through recording fakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/colour_table.h"
#include "platform/raster.h"
#include "session/session.h"
#include "support/headless_game.h"

namespace korva {
namespace {

bool paletteHoldsColourTable(const Display& display) {
  for (int index = 1; index <= kColourTableSize; ++index) {
    if (display.frame.paletteEntry(index) != tableColour(index)) return false;
  }
  return display.frame.paletteEntry(0) == PaletteColour{0, 0, 0};
}

bool screenIsClear(const Display& display) {
  return std::all_of(display.frame.pixels().begin(), display.frame.pixels().end(),
                     [](std::uint8_t p) { return p == 0; });
}

// Logs each step with what the screen and chance looked like when it began, and leaves the
// kind of mess the real step would, so the next step's starting state means something. With
// `endingStep`, the step logged in that place (from 1) ends the session.
class LoggingSteps final : public SessionSteps {
 public:
  LoggingSteps(const ScriptedChance& chance, int rounds, std::size_t endingStep = 0)
      : chance_(chance), rounds_(rounds), endingStep_(endingStep) {}

  SessionStepResult showTitle(Game& game) override {
    log.push_back("title");
    game.play.display.setMode(DisplayMode::Graphics640x480);
    game.play.display.frame.setPaletteEntry(3, colourValue({1, 2, 3}));
    game.play.display.frame.setPixel(5, 5, 9);
    return maybeEnd();
  }
  SessionStepResult loadDigitGlyphs(Game& game) override {
    log.push_back("glyphs");
    game.play.display.setMode(DisplayMode::Graphics320x200);
    game.play.display.frame.setPixel(1, 1, 4);
    return maybeEnd();
  }
  SessionStepResult playRound(Game& game) override {
    if (static_cast<int>(roundStarts.size()) == rounds_) throw ScriptExhausted{};
    log.push_back("round");
    roundStarts.push_back({game.play.display.frame.mode(), screenIsClear(game.play.display),
                           paletteHoldsColourTable(game.play.display), chance_.seeds(),
                           chance_.drawsBeforeFirstSeed()});
    // A round turns a rider white and leaves its trail on the screen.
    game.play.display.frame.setPaletteEntry(2, colourValue({63, 63, 63}));
    game.play.display.frame.setPixel(300, 200, 2);
    return maybeEnd();
  }
  SessionStepResult flashArena(Game&) override {
    log.push_back("flash");
    return maybeEnd();
  }
  SessionStepResult showRoundReport(Game& game) override {
    log.push_back("report");
    game.play.display.clearScreen();
    game.play.display.frame.setPaletteEntry(7, colourValue({9, 9, 9}));
    return maybeEnd();
  }

  struct RoundStart {
    DisplayMode mode;
    bool clear;
    bool colourTable;
    long seeds;
    long drawsBeforeSeed;
  };
  std::vector<std::string> log;
  std::vector<RoundStart> roundStarts;

 private:
  SessionStepResult maybeEnd() const {
    if (log.size() != endingStep_) return kSessionGoesOn;
    return SessionEnding{7, "ended in " + log.back()};
  }

  const ScriptedChance& chance_;
  int rounds_;
  std::size_t endingStep_;
};

const std::vector<std::string> kStepOrder{"title", "glyphs", "round", "flash", "report", "round",
                                          "flash", "report", "round", "flash", "report"};

TEST(SessionTest, StartsUpInOrderThenLoopsRoundFlashReport) {
  HeadlessGame headless;
  LoggingSteps steps(headless.chance, 3);
  const RunEnd end = headless.runSession(steps);

  ASSERT_TRUE(end.scriptExhausted);
  EXPECT_EQ(steps.log, kStepOrder);
  ASSERT_EQ(steps.roundStarts.size(), 3u);
  for (const auto& start : steps.roundStarts) {
    EXPECT_EQ(start.mode, DisplayMode::Graphics640x480);
    EXPECT_TRUE(start.clear);
    EXPECT_TRUE(start.colourTable);
    EXPECT_EQ(start.seeds, 1) << "seeded once, before the first round";
    EXPECT_EQ(start.drawsBeforeSeed, 0) << "nothing draws a random number before the seed";
  }
}

TEST(SessionTest, AStepThatEndsTheSessionIsTheLastAndItsEndingComesBack) {
  for (std::size_t ending = 1; ending <= kStepOrder.size(); ++ending) {
    SCOPED_TRACE(testing::Message()
                 << "ended by step " << ending << ", " << kStepOrder[ending - 1]);
    HeadlessGame headless;
    LoggingSteps steps(headless.chance, 3, ending);
    std::optional<SessionEnding> returned;
    const RunEnd end = headless.run([&](Game& game) { returned = runSession(game, steps); });

    EXPECT_FALSE(end.scriptExhausted);
    ASSERT_TRUE(returned.has_value());
    EXPECT_EQ(returned->status, 7);
    EXPECT_EQ(returned->message, "ended in " + kStepOrder[ending - 1]);
    const std::vector<std::string> before(kStepOrder.begin(),
                                          kStepOrder.begin() + static_cast<long>(ending));
    EXPECT_EQ(steps.log, before);
  }
}

// Notes when the game says it is played and when it waits, as the step it comes before: the
// number of steps logged so far.
class PlayingPresentation final : public Presentation {
 public:
  explicit PlayingPresentation(const std::vector<std::string>& log) : log_(log) {}
  void waitUntilShown() override {}
  void setPlaying(bool playing) override {
    marks.push_back((playing ? "playing before " : "waiting before ") +
                    std::to_string(log_.size() + 1));
  }
  std::vector<std::string> marks;

 private:
  const std::vector<std::string>& log_;
};

TEST(SessionTest, ARoundAndOnlyARoundIsMarkedPlayedHoweverItEnds) {
  struct Case {
    const char* what;
    std::size_t endingStep;  // 0: the rounds run out, which the third round throws
    std::vector<std::string> marks;
  };
  // The steps in order: 1 title, 2 glyphs, 3 round, 4 flash, 5 report, 6 round, ...
  const std::vector<Case> cases{
      {"ended at the title", 1, {}},
      {"ended by the glyphs", 2, {}},
      {"ended by its first round", 3, {"playing before 3", "waiting before 4"}},
      {"ended by a report", 5, {"playing before 3", "waiting before 4"}},
      {"ended by its second round",
       6,
       {"playing before 3", "waiting before 4", "playing before 6", "waiting before 7"}},
      {"stopped by a throw in its third round",
       0,
       {"playing before 3", "waiting before 4", "playing before 6", "waiting before 7",
        "playing before 9", "waiting before 9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessGame headless;
    LoggingSteps steps(headless.chance, 2, c.endingStep);
    PlayingPresentation presentation(steps.log);
    Game game{headless.play,   headless.keyboard, headless.tones,
              headless.chance, headless.clock,    presentation};
    const RunEnd end = headless.run([&](Game&) { runSession(game, steps); });
    EXPECT_EQ(end.scriptExhausted, c.endingStep == 0);
    EXPECT_EQ(presentation.marks, c.marks);
  }
}

// A stand-in for the arena: a wall face around the flash point, a trail across it, and a
// label elsewhere that the fills must not reach.
void drawFlashScene(Display& display) {
  display.setMode(DisplayMode::Graphics640x480);
  applyColourTable(display.frame);
  for (int y = 0; y <= 40; ++y) drawLine(display.frame, 320, y, 639, y, 6);
  drawLine(display.frame, 330, 5, 630, 35, 1);
  drawLine(display.frame, 0, 20, 60, 20, 3);
}

// Notes palette entry 5 at every sleep of the flash.
class PaletteWatchingClock final : public Clock {
 public:
  explicit PaletteWatchingClock(const Framebuffer& frame) : frame_(frame) {}
  Instant now() override { return now_; }
  void sleepUntil(Instant deadline) override {
    seen.push_back(frame_.paletteEntry(5));
    whiteAreaDuringFade = frame_.getPixel(600, 10) == 5 && frame_.getPixel(330, 5) == 5;
    now_ = std::max(now_, deadline);
  }
  std::vector<PaletteColour> seen;
  bool whiteAreaDuringFade = false;

 private:
  const Framebuffer& frame_;
  Instant now_{};
};

// Notes palette entry 5 each time the flash waits for the screen to show it.
class PaletteWatchingPresentation final : public Presentation {
 public:
  explicit PaletteWatchingPresentation(const Framebuffer& frame) : frame_(frame) {}
  void waitUntilShown() override { shown.push_back(frame_.paletteEntry(5)); }
  std::vector<PaletteColour> shown;

 private:
  const Framebuffer& frame_;
};

TEST(SessionTest, FlashWhitensFadesThroughSixtyThreeGreysAndBlacksOutTheArenaOnly) {
  HeadlessGame headless;
  PaletteWatchingClock clock(headless.display.frame);
  PaletteWatchingPresentation screen(headless.display.frame);
  Game game{headless.play, headless.keyboard, headless.tones, headless.chance, clock, screen};
  drawFlashScene(game.play.display);

  flashArena(game);

  // Every grey is held for its time and until the screen has shown it.
  ASSERT_EQ(clock.seen.size(), 63u);
  ASSERT_EQ(screen.shown.size(), 63u);
  for (int step = 0; step < 63; ++step) {
    const int level = 63 - step;
    EXPECT_EQ(clock.seen[static_cast<std::size_t>(step)], (PaletteColour{level, level, level}));
    EXPECT_EQ(screen.shown[static_cast<std::size_t>(step)], (PaletteColour{level, level, level}));
  }
  EXPECT_TRUE(clock.whiteAreaDuringFade) << "wall face and trail alike turn colour 5";
  EXPECT_GE(clock.now() - Instant{}, std::chrono::milliseconds{600}) << "the fade can be seen";
  for (int y = 0; y <= 40; ++y) {
    for (int x = 320; x <= 639; ++x)
      ASSERT_EQ(game.play.display.frame.getPixel(x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(game.play.display.frame.getPixel(30, 20), 3)
      << "the label is not connected to the arena";
  EXPECT_EQ(game.play.display.frame.paletteEntry(5), (PaletteColour{63, 63, 63}));
}

}  // namespace
}  // namespace korva
