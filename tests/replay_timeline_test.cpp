// A replay's places and the viewer's moves between them: a table of moves over a recording of
// rounds of known lengths, the places a recording's stops leave, and the keys and bar.
#include "replay/replay_timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_texts.h"
#include "replay/viewer_controls.h"

namespace korva {
namespace {

RecordedRound finished(long steps) {
  RecordedRound round;
  round.steps = steps;
  round.finished = true;
  round.report = WaitEnding{false, 1.0};
  return round;
}

RecordedRound stopped(long steps, RoundStop where) {
  RecordedRound round;
  round.steps = steps;
  round.stoppedAt = where;
  return round;
}

// Rounds of 1200, 300 and 2000 steps: places 0..1200, 1201..1501 and 1502..3502.
Recording threeRounds() {
  Recording recording;
  recording.seed = 1;
  recording.rounds = {finished(1200), finished(300), finished(2000)};
  return recording;
}

TEST(ReplayTimeline, NumbersEveryStepOfEveryRoundInOrder) {
  const ReplayTimeline timeline(threeRounds());
  EXPECT_EQ(timeline.rounds(), 3);
  EXPECT_EQ(timeline.length(), 1201 + 301 + 2001);
  EXPECT_EQ(timeline.last(), 3502);
  struct Case {
    long number;
    ReplayPlace place;
  };
  for (const Case& c : {Case{0, {1, 0}}, Case{1, {1, 1}}, Case{1200, {1, 1200}}, Case{1201, {2, 0}},
                        Case{1501, {2, 300}}, Case{1502, {3, 0}}, Case{3502, {3, 2000}}}) {
    EXPECT_EQ(timeline.place(c.number), c.place) << c.number;
    EXPECT_EQ(timeline.number(c.place), c.number) << c.number;
  }
  // Held to the recording.
  EXPECT_EQ(timeline.place(-5), (ReplayPlace{1, 0}));
  EXPECT_EQ(timeline.place(9999), (ReplayPlace{3, 2000}));
  EXPECT_EQ(timeline.number({2, 999}), 1501);
  EXPECT_EQ(timeline.number({7, 3}), 1505);
}

TEST(ReplayTimeline, StopsLeaveThePlacesThatWerePlayed) {
  Recording recording;
  recording.rounds = {finished(10), stopped(523, RoundStop::InSteps)};
  EXPECT_EQ(ReplayTimeline(recording).last(), 11 + 523);
  recording.rounds.back() = stopped(700, RoundStop::Settlement);
  EXPECT_EQ(ReplayTimeline(recording).last(), 11 + 700);
  // A round whose arena was going up has no step to show.
  recording.rounds.back() = stopped(0, RoundStop::ArenaDrawing);
  EXPECT_EQ(ReplayTimeline(recording).rounds(), 1);
  EXPECT_EQ(ReplayTimeline(recording).last(), 10);
  // Ended at the title: nothing at all.
  EXPECT_TRUE(ReplayTimeline(Recording{}).empty());
  EXPECT_EQ(ReplayTimeline(Recording{}).length(), 0);
}

struct MoveCase {
  const char* name;
  ViewerCommand command;
  bool paused;
  long from;
  std::optional<long> to;
  bool pausedAfter;
};

class ViewerMoves : public testing::TestWithParam<MoveCase> {};

TEST_P(ViewerMoves, GoWhereThePlayerAsks) {
  const MoveCase& c = GetParam();
  const ReplayTimeline timeline(threeRounds());
  ViewerSettings settings{.paused = c.paused};
  const ViewerMove move = applyCommand(c.command, settings, timeline, c.from);
  EXPECT_EQ(move.goTo, c.to);
  EXPECT_EQ(settings.paused, c.pausedAfter);
  EXPECT_FALSE(move.ends);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ViewerMoves,
    testing::Values(
        MoveCase{"SpacePauses", ViewerCommand::PauseOrGo, false, 40, std::nullopt, true},
        MoveCase{"SpaceGoesOn", ViewerCommand::PauseOrGo, true, 40, std::nullopt, false},
        MoveCase{"BackFiveSeconds", ViewerCommand::SkipBack, false, 1000, 500, false},
        MoveCase{"BackAcrossARound", ViewerCommand::SkipBack, false, 1300, 800, false},
        MoveCase{"BackPastTheStart", ViewerCommand::SkipBack, true, 120, 0, true},
        MoveCase{"OnFiveSeconds", ViewerCommand::SkipForward, false, 1000, 1500, false},
        MoveCase{"OnPastTheEnd", ViewerCommand::SkipForward, false, 3300, 3502, false},
        MoveCase{"RoundBackToItsStart", ViewerCommand::RoundBack, false, 1700, 1502, false},
        MoveCase{"RoundBackJustAfterAStart", ViewerCommand::RoundBack, false, 1550, 1201, false},
        MoveCase{"RoundBackInTheFirst", ViewerCommand::RoundBack, false, 30, 0, false},
        MoveCase{"RoundOn", ViewerCommand::RoundForward, false, 30, 1201, false},
        MoveCase{"RoundOnInTheLast", ViewerCommand::RoundForward, true, 1600, 3502, true},
        MoveCase{"StepOnWhilePaused", ViewerCommand::StepForward, true, 1200, 1201, true},
        MoveCase{"StepBackWhilePaused", ViewerCommand::StepBack, true, 1201, 1200, true},
        MoveCase{"StepBackAtTheStart", ViewerCommand::StepBack, true, 0, 0, true},
        MoveCase{"StepOnAtTheEnd", ViewerCommand::StepForward, true, 3502, 3502, true},
        MoveCase{"StepWhilePlayingPausesFirst", ViewerCommand::StepForward, false, 900,
                 std::nullopt, true},
        MoveCase{"Home", ViewerCommand::ToStart, false, 2500, 0, false}),
    [](const auto& each) { return std::string{each.param.name}; });

TEST(ViewerControls, SpeedHalvesAndDoublesFromAQuarterToSixteen) {
  const ReplayTimeline timeline(threeRounds());
  ViewerSettings settings;
  std::vector<std::string> slower;
  for (int i = 0; i < 4; ++i) {
    applyCommand(ViewerCommand::Slower, settings, timeline, 0);
    slower.push_back(speedText(settings.speed));
  }
  EXPECT_EQ(slower, (std::vector<std::string>{"1/2X", "1/4X", "1/4X", "1/4X"}));
  EXPECT_DOUBLE_EQ(speedFactor(settings.speed), 0.25);
  std::vector<double> faster;
  for (int i = 0; i < 8; ++i) {
    applyCommand(ViewerCommand::Faster, settings, timeline, 0);
    faster.push_back(speedFactor(settings.speed));
  }
  EXPECT_EQ(faster, (std::vector<double>{0.5, 1, 2, 4, 8, 16, 16, 16}));
}

TEST(ViewerControls, EachKeyGivesItsCommandAndOthersNone) {
  struct Case {
    std::string key;
    std::optional<ViewerCommand> command;
  };
  for (const Case& c :
       {Case{" ", ViewerCommand::PauseOrGo}, Case{keys::kLeft, ViewerCommand::SkipBack},
        Case{keys::kRight, ViewerCommand::SkipForward},
        Case{keys::kShiftLeft, ViewerCommand::RoundBack},
        Case{keys::kShiftRight, ViewerCommand::RoundForward}, Case{",", ViewerCommand::StepBack},
        Case{".", ViewerCommand::StepForward}, Case{"[", ViewerCommand::Slower},
        Case{"]", ViewerCommand::Faster}, Case{keys::kHome, ViewerCommand::ToStart},
        Case{keys::kEscape, ViewerCommand::End}, Case{"w", std::nullopt},
        Case{keys::kUp, std::nullopt}, Case{"<", std::nullopt}, Case{keys::kEnd, std::nullopt},
        Case{"", std::nullopt}}) {
    EXPECT_EQ(viewerCommandFor(c.key), c.command) << c.key.size() << " bytes";
  }
  ViewerSettings settings;
  EXPECT_TRUE(applyCommand(ViewerCommand::End, settings, ReplayTimeline(threeRounds()), 5).ends);
}

TEST(ViewerControls, TheBarSaysWhereTheReplayStands) {
  const ReplayTimeline timeline(threeRounds());
  const std::string full(16, '\xDB');
  EXPECT_EQ(viewerBar({.paused = true, .speed = 0}, timeline, 0),
            "PAUSED  " + std::string(16, '\xB0') + "  0:00.00 / 0:35.02  ROUND 1 OF 3  1X");
  EXPECT_EQ(
      viewerBar({.paused = false, .speed = -2}, timeline, 1751),
      std::string(8, '\xDB') + std::string(8, '\xB0') + "  0:17.51 / 0:35.02  ROUND 3 OF 3  1/4X");
  EXPECT_EQ(viewerBar({.paused = true, .speed = 4}, timeline, 3502),
            "PAUSED  " + full + "  0:35.02 / 0:35.02  ROUND 3 OF 3  16X");
  // One line the window's width takes whole: 80 letters.
  EXPECT_LE(viewerBar({.paused = true, .speed = -2}, timeline, 1751).size(), 80u);
}

}  // namespace
}  // namespace korva
