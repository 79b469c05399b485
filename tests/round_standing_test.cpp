// Where a stop leaves a round: after each run of stages told, the point and the state a replay
// reaches, whatever the state did after the stage began.
#include "replay/round_standing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace korva {
namespace {

enum class Told {
  Begins,      // the round begins from the state as it is
  StepsBegin,  // its steps are under way
  Settles,     // its last step is played: its settlement begins from the state as it is
  PlayOn,      // the state moves on: a step, a score, the generator
};

struct StageCase {
  const char* name;
  std::vector<Told> told;  // after a first Begins
  RoundStop where;
  // The stop stands at the state as it was after this many of `told` (-1: as it is at the stop).
  int standsAfter;
  bool namesTheStepsGiven;  // the steps the stop names are those given to stopped()
};
void PrintTo(const StageCase& stage, std::ostream* out) {
  *out << stage.name;
}

const StageCase kStages[] = {
    {"WhileTheArenaGoesUp", {Told::PlayOn}, RoundStop::ArenaDrawing, 0, false},
    {"InTheSteps",
     {Told::PlayOn, Told::StepsBegin, Told::PlayOn, Told::PlayOn},
     RoundStop::InSteps,
     -1,
     true},
    {"InTheSettlement",
     {Told::StepsBegin, Told::PlayOn, Told::Settles, Told::PlayOn, Told::PlayOn},
     RoundStop::Settlement,
     3,
     false},
    {"InTheNextRoundsArena",
     {Told::StepsBegin, Told::PlayOn, Told::Settles, Told::PlayOn, Told::Begins, Told::PlayOn},
     RoundStop::ArenaDrawing,
     5,
     false},
    {"InTheNextRoundsSteps",
     {Told::StepsBegin, Told::Settles, Told::Begins, Told::StepsBegin, Told::PlayOn},
     RoundStop::InSteps,
     -1,
     true},
};

struct Moment {
  std::uint64_t checksum;
  RiderTable<std::int32_t> score;
  long steps;
};
Moment momentOf(const PlayState& play) {
  return {play.checksum(), play.session.score, play.round.steps};
}

class RoundStandingStage : public ::testing::TestWithParam<StageCase> {};

TEST_P(RoundStandingStage, LeavesAStopWhereAReplayReachesIt) {
  const StageCase& stage = GetParam();
  PlayState play;
  play.round.steps = 3;
  play.session.score[1] = 40;
  RoundStanding standing;
  standing.begins(play);
  std::vector<Moment> after{momentOf(play)};
  for (const Told told : stage.told) {
    switch (told) {
      case Told::Begins:
        standing.begins(play);
        break;
      case Told::StepsBegin:
        standing.stepsBegin();
        break;
      case Told::Settles:
        standing.settles(play);
        break;
      case Told::PlayOn:
        play.round.steps += 1;
        play.session.score[2] += 5;
        play.generator.next();
        break;
    }
    after.push_back(momentOf(play));
  }
  constexpr long kGiven = 99;
  const StoppedRound stopped = standing.stopped(kGiven, play);

  const Moment expected =
      stage.standsAfter < 0 ? momentOf(play) : after[static_cast<std::size_t>(stage.standsAfter)];
  EXPECT_EQ(stopped.where, stage.where);
  EXPECT_EQ(stopped.checksum, expected.checksum);
  EXPECT_EQ(stopped.score, expected.score);
  const long steps = stage.where == RoundStop::ArenaDrawing ? 0
                     : stage.namesTheStepsGiven             ? kGiven
                                                            : expected.steps;
  EXPECT_EQ(stopped.steps, steps);
  EXPECT_EQ(standing.settling(), stage.where == RoundStop::Settlement);
}

INSTANTIATE_TEST_SUITE_P(Stages, RoundStandingStage, ::testing::ValuesIn(kStages),
                         [](const auto& stage) { return std::string(stage.param.name); });

}  // namespace
}  // namespace korva
