// Sessions recorded headless and played back: every round's checksum agrees, twice over, and a
// file changed by one key parts from the replay at exactly that round and step.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/headless/immediate_presentation.h"
#include "platform/headless/recording_tones.h"
#include "platform/headless/virtual_clock.h"
#include "platform/keyboard.h"
#include "platform/program_control.h"
#include "platform/tone_generator.h"
#include "replay/recording_file.h"
#include "replay/session_runs.h"
#include "session/state_checksum.h"
#include "support/headless_game.h"
#include "support/planned_keys.h"
#include "support/scratch_folder.h"

namespace korva {
namespace {

// A game on memory-only services with the game's own generator, as a headless run has it.
struct Rig {
  Rig(std::optional<std::uint64_t> seed) : chance(play.generator, seed) {}
  PlayState play;
  RecordingToneGenerator tones;
  VirtualClock clock;
  ImmediatePresentation presentation;
  SeededChance chance;
  ReplayWaits waits{clock, nullptr};
  Game game{play, waits, tones, chance, clock, presentation, {committedAssetsFolder()}};
};

struct Played {
  int status = -1;
  std::vector<std::string> lines;
};

// Records a session of three rounds with keys, ended by Escape in the third.
Played recordSession(const std::filesystem::path& file) {
  Rig rig(20261222);
  PlannedKeys keys({{{1, 0}, {"w"}},
                    {{1, 1}, {"a"}},
                    {{1, 30}, {keys::kRight}},
                    {{1, 31}, {"x"}},  // a key of no rider: applied, but not a round key
                    {{1, 120}, {"5"}},
                    {{2, 7}, {"j"}},
                    {{2, 8}, {"i"}},
                    {{2, 9}, {"l"}},
                    {{3, 2}, {"8"}},
                    {{3, 150}, {keys::kEscape}}});
  Recorder recorder(file, "1.0.0");
  Played played;
  played.status = runRecordedSession(
                      rig.game, rig.chance, keys, &recorder,
                      [&](const std::string& line) { played.lines.push_back(line); }, std::nullopt)
                      .status;
  return played;
}

Played replay(const Recording& recording, std::optional<ReplayDivergence>* divergence = nullptr) {
  Rig rig(recording.seed);
  Played played;
  const ReplayOutcome outcome =
      replaySession(rig.game, rig.waits, recording, ReplayPace::AtOnce,
                    [&](const std::string& line) { played.lines.push_back(line); });
  played.status = outcome.status;
  if (divergence != nullptr) *divergence = outcome.divergence;
  return played;
}

Recording readBack(const std::filesystem::path& file) {
  auto read = readRecordingFile(file);
  if (auto* message = std::get_if<std::string>(&read)) ADD_FAILURE() << *message;
  return std::holds_alternative<Recording>(read) ? std::get<Recording>(read) : Recording{};
}

TEST(Replay, ARecordedSessionReplaysToTheSameChecksumsEveryTime) {
  const ScratchFolder scratch{"replay"};
  const auto file = scratch / "session.korva";
  const Played recorded = recordSession(file);
  ASSERT_EQ(recorded.status, 0) << "Escape ends the session";
  ASSERT_EQ(recorded.lines.size(), 2u) << "two rounds played out before the Escape";
  const Recording recording = readBack(file);
  ASSERT_EQ(recording.rounds.size(), 3u);
  EXPECT_FALSE(recording.rounds[2].finished);
  EXPECT_EQ(recording.rounds[2].steps, 150);
  EXPECT_EQ(recording.rounds[0].keyed.size(), 4u) << "the key of no rider is not kept";

  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(testing::Message() << "replay " << time);
    std::optional<ReplayDivergence> divergence;
    const Played replayed = replay(recording, &divergence);
    EXPECT_EQ(replayed.status, 0);
    EXPECT_FALSE(divergence.has_value());
    ASSERT_EQ(replayed.lines.size(), 3u);
    EXPECT_EQ(replayed.lines[0], recorded.lines[0]);
    EXPECT_EQ(replayed.lines[1], recorded.lines[1]);
    EXPECT_NE(replayed.lines[2].find("round 3 steps 150 stopped"), std::string::npos)
        << replayed.lines[2];
  }
}

TEST(Replay, AFileChangedByOneKeyPartsAtThatRoundAndStep) {
  const ScratchFolder scratch{"replay"};
  const auto file = scratch / "edited.korva";
  recordSession(file);
  const Recording recording = readBack(file);
  struct Edit {
    std::size_t round;
    std::size_t key;
    std::string to;
  };
  const Edit edits[] = {{0, 0, "s"}, {0, 3, "6"}, {1, 1, "k"}, {2, 0, "4"}};
  for (const Edit& edit : edits) {
    Recording changed = recording;
    RecordedStep& key = changed.rounds[edit.round].keyed[edit.key];
    SCOPED_TRACE(testing::Message() << "round " << edit.round + 1 << " step " << key.step);
    key.keys = {edit.to};
    std::optional<ReplayDivergence> divergence;
    const Played replayed = replay(changed, &divergence);
    EXPECT_EQ(replayed.status, 1);
    ASSERT_TRUE(divergence.has_value());
    EXPECT_EQ(divergence->round, static_cast<long>(edit.round) + 1);
    EXPECT_EQ(divergence->step, key.step);
    EXPECT_EQ(replayed.lines.size(), edit.round) << "the rounds before it agree";
  }
}

// A different seed, or a checksum changed at a round's end, is found at that round's end.
TEST(Replay, ARoundThatEndsDifferentlyPartsAtItsEnd) {
  const ScratchFolder scratch{"replay"};
  const auto file = scratch / "ends.korva";
  recordSession(file);
  const Recording recording = readBack(file);

  Recording otherChecksum = recording;
  otherChecksum.rounds[1].checksum ^= 1;
  std::optional<ReplayDivergence> divergence;
  EXPECT_EQ(replay(otherChecksum, &divergence).status, 1);
  ASSERT_TRUE(divergence.has_value());
  EXPECT_EQ(divergence->round, 2);
  EXPECT_EQ(divergence->step, recording.rounds[1].steps - 1);

  Recording otherSeed = recording;
  otherSeed.seed = *otherSeed.seed + 1;
  EXPECT_EQ(replay(otherSeed, &divergence).status, 1);
  ASSERT_TRUE(divergence.has_value());
  EXPECT_EQ(divergence->round, 1);
}

// A recording holds nothing the replay does not reach: one that goes on after the point where
// it says the session ended is refused there, with the round and the step.
TEST(Replay, ARecordingThatGoesOnAfterItsEndIsRefused) {
  const ScratchFolder scratch{"replay"};
  const auto file = scratch / "goes-on.korva";
  recordSession(file);
  const Recording recording = readBack(file);
  Recording reportQuitThenMore = recording;
  reportQuitThenMore.rounds[0].report = WaitEnding{true, 0};
  Recording titleQuitThenMore = recording;
  titleQuitThenMore.title = {true, 0};
  const std::pair<Recording, ReplayDivergence> cases[] = {
      {reportQuitThenMore, {1, recording.rounds[0].steps}},
      {titleQuitThenMore, {0, 0}},
  };
  for (const auto& [changed, at] : cases) {
    std::optional<ReplayDivergence> divergence;
    EXPECT_EQ(replay(changed, &divergence).status, 1);
    ASSERT_TRUE(divergence.has_value());
    EXPECT_EQ(divergence->kind, ReplayDivergence::Kind::EndedEarly);
    EXPECT_EQ(divergence->round, at.round);
    EXPECT_EQ(divergence->step, at.step);
  }
}

// The session's clock, ending the program at its n-th sleep as a closed window or a signal can
// at any wait: in the arena's tones, between steps, in the bonus count-up or in the flash.
class StoppingClock final : public Clock, public ToneOutput {
 public:
  explicit StoppingClock(long stopAt) : stopAt_(stopAt) {}
  Instant now() override { return clock_.now(); }
  void sleepUntil(Instant deadline) override {
    if (++sleeps_ == stopAt_) endProgram(0);
    clock_.sleepUntil(deadline);
  }
  void startTone(int, Instant, Duration) override {}
  long sleeps() const { return sleeps_; }

 private:
  VirtualClock clock_;
  long stopAt_;
  long sleeps_ = 0;
};

struct StoppedRecording {
  long sleeps = 0;  // the clock's sleeps before the session ended
  Recording recording;
  std::vector<std::string> lines;  // the recorded run's lines of the rounds played out
};

// One round with keys and its report, then the second round, the session ended at the n-th
// sleep of its clock (never, for 0: then it ends after two rounds); recorded into `file`, or
// with no recording at all when `file` is empty.
StoppedRecording recordStoppedAt(long stopAt, const std::filesystem::path& file) {
  PlayState play;
  StoppingClock clock(stopAt);
  QueuedToneGenerator tones(clock, clock);
  ImmediatePresentation presentation;
  SeededChance chance(play.generator, 777);
  ReplayWaits waits(clock, nullptr);
  Game game{play, waits, tones, chance, clock, presentation, {committedAssetsFolder()}};
  PlannedKeys keys({{{1, 3}, {"w"}}, {{1, 40}, {keys::kLeft}}, {{2, 5}, {"j"}}});
  Recorder recorder(file, "1.0.0");
  StoppedRecording stopped;
  const auto run = [&] {
    return runRecordedSession(
        game, chance, keys, file.empty() ? nullptr : &recorder,
        [&](const std::string& line) { stopped.lines.push_back(line); }, 2);
  };
  // The clock's stop is the program's, as a signal's; the two rounds played out are an ending.
  if (stopAt == 0) {
    EXPECT_EQ(run().status, 0);
  } else {
    EXPECT_THROW(run(), ProgramExit);
  }
  stopped.sleeps = clock.sleeps();
  if (file.empty()) return stopped;
  stopped.recording = readBack(file);
  std::filesystem::remove(file);
  return stopped;
}

// Wherever the session ends, the file replays to the end with every checksum it holds: the
// rounds played out line for line, the round it ended in at the checksum the file gives.
TEST(Replay, ASessionEndedAtAnyWaitReplaysToTheSameChecksums) {
  const ScratchFolder scratch{"replay"};
  const auto file = scratch / "stopped.korva";
  const long sleeps = recordStoppedAt(0, file).sleeps;
  ASSERT_GT(sleeps, 1000);
  std::map<std::string, int> seen;
  // Every wait of the arena's first tones, then a stride shorter than the flash and the count.
  std::vector<long> stops;
  for (long n = 1; n <= 12; ++n) stops.push_back(n);
  for (long n = 13; n < sleeps; n += 23) stops.push_back(n);
  for (const long n : stops) {
    SCOPED_TRACE(testing::Message() << "stopped at sleep " << n);
    const StoppedRecording stopped = recordStoppedAt(n, file);
    const Recording& recording = stopped.recording;
    ASSERT_FALSE(recording.rounds.empty());
    const RecordedRound& last = recording.rounds.back();
    if (last.finished) {
      ++seen["after a round was played out"];
    } else if (last.stoppedAt == RoundStop::ArenaDrawing) {
      ++seen["in the arena"];
    } else if (last.stoppedAt == RoundStop::Settlement) {
      ++seen["in the settlement"];
    } else {
      ++seen["between steps"];
    }
    std::optional<ReplayDivergence> divergence;
    const Played replayed = replay(recording, &divergence);
    EXPECT_EQ(replayed.status, 0);
    ASSERT_FALSE(divergence.has_value())
        << "round " << divergence->round << " step " << divergence->step << "\n"
        << recordingText(recording);
    ASSERT_GE(replayed.lines.size(), stopped.lines.size());
    for (std::size_t i = 0; i < stopped.lines.size(); ++i) {
      EXPECT_EQ(replayed.lines[i], stopped.lines[i]);
    }
    if (!last.finished) {
      ASSERT_EQ(replayed.lines.size(), recording.rounds.size());
      EXPECT_NE(replayed.lines.back().find(" stopped "), std::string::npos);
      EXPECT_NE(replayed.lines.back().find(checksumText(last.checksum)), std::string::npos)
          << replayed.lines.back();
      // The run told the round it stopped in, as its replay does: line for line the same.
      EXPECT_EQ(stopped.lines.size(), replayed.lines.size());
    }
  }
  for (const char* where :
       {"in the arena", "between steps", "in the settlement", "after a round was played out"}) {
    EXPECT_GT(seen[where], 0) << "no session ended " << where;
  }
}

// A run that keeps no recording tells the round a stop ends all the same, at the point its
// recording would have kept: wherever the stop comes (the arena, the steps, the settlement), the
// run's lines are those of the same run recorded.
TEST(Replay, ARunWithNoRecordingTellsTheStoppedRoundAsARecordedOne) {
  const ScratchFolder scratch{"replay"};
  const auto file = scratch / "alike.korva";
  const long sleeps = recordStoppedAt(0, file).sleeps;
  std::map<RoundStop, int> seen;
  for (long n = 1; n < sleeps; n += 29) {
    SCOPED_TRACE(testing::Message() << "stopped at sleep " << n);
    const StoppedRecording recorded = recordStoppedAt(n, file);
    const StoppedRecording unrecorded = recordStoppedAt(n, {});
    EXPECT_EQ(unrecorded.lines, recorded.lines);
    const RecordedRound& last = recorded.recording.rounds.back();
    if (!last.finished) {
      ++seen[last.stoppedAt];
      ASSERT_FALSE(unrecorded.lines.empty());
      EXPECT_NE(unrecorded.lines.back().find(" stopped "), std::string::npos);
    }
  }
  for (const RoundStop where :
       {RoundStop::ArenaDrawing, RoundStop::InSteps, RoundStop::Settlement}) {
    EXPECT_GT(seen[where], 0) << "no stop at " << static_cast<int>(where);
  }
}

// A stopped round's last line says where the round stood, and a replay holds it to that: a
// round stopped between steps edited to claim its settlement, or the other way round, parts at
// the step the claim is about, although the checksum there is the same.
TEST(Replay, AStopsClaimOfWhereTheRoundStoodIsChecked) {
  const ScratchFolder scratch{"replay"};
  const auto file = scratch / "claims.korva";
  const long sleeps = recordStoppedAt(0, file).sleeps;
  std::optional<Recording> betweenSteps;
  std::optional<Recording> settling;
  for (long n = 13; n < sleeps && !(betweenSteps && settling); n += 7) {
    StoppedRecording stopped = recordStoppedAt(n, file);
    const RecordedRound& last = stopped.recording.rounds.back();
    if (last.finished) continue;
    if (last.stoppedAt == RoundStop::InSteps && !betweenSteps) {
      betweenSteps = std::move(stopped.recording);
    } else if (last.stoppedAt == RoundStop::Settlement && !settling) {
      settling = std::move(stopped.recording);
    }
  }
  ASSERT_TRUE(betweenSteps && settling) << "no session stopped between steps and in a settlement";
  struct Claim {
    const char* what;
    const Recording& recording;
    RoundStop claimed;
  };
  const Claim claims[] = {
      {"between steps, claimed settling", *betweenSteps, RoundStop::Settlement},
      {"settling, claimed between steps", *settling, RoundStop::InSteps},
  };
  for (const Claim& claim : claims) {
    SCOPED_TRACE(claim.what);
    std::optional<ReplayDivergence> divergence;
    ASSERT_EQ(replay(claim.recording, &divergence).status, 0) << "as recorded, it replays";
    Recording edited = claim.recording;
    RecordedRound& last = edited.rounds.back();
    last.stoppedAt = claim.claimed;
    // The edit reads as a good file: only the replay can tell.
    const auto reread = parseRecording(recordingText(edited));
    ASSERT_TRUE(std::holds_alternative<Recording>(reread))
        << std::get<RecordingFault>(reread).message;
    const Played replayed = replay(std::get<Recording>(reread), &divergence);
    EXPECT_EQ(replayed.status, 1) << recordingText(edited);
    ASSERT_TRUE(divergence.has_value());
    EXPECT_EQ(divergence->kind, ReplayDivergence::Kind::Parted);
    EXPECT_EQ(divergence->round, static_cast<long>(edited.rounds.size()));
    EXPECT_EQ(divergence->step, last.steps - 1) << "parts at the round's last step";
  }
}

// The file is whole after every round, so a session that dies between rounds leaves a
// recording of every round it finished.
TEST(Replay, TheFileIsACompleteRecordingAfterEveryRound) {
  const ScratchFolder scratch{"replay"};
  const auto file = scratch / "growing.korva";
  Rig rig(99);
  std::vector<std::size_t> roundsOnDisk;
  class Peeking final : public StepKeys {
   public:
    Peeking(std::filesystem::path file, std::vector<std::size_t>& seen)
        : file_(std::move(file)), seen_(seen) {}
    std::vector<std::string> keysForStep(long step) override {
      if (step != 0 || ++round_ == 1) return {};
      auto read = readRecordingFile(file_);
      seen_.push_back(
          std::holds_alternative<Recording>(read) ? std::get<Recording>(read).rounds.size() : 0);
      return {};
    }

   private:
    std::filesystem::path file_;
    std::vector<std::size_t>& seen_;
    long round_ = 0;
  } keys(file, roundsOnDisk);
  Recorder recorder(file, "1.0.0");
  EXPECT_EQ(runRecordedSession(
                rig.game, rig.chance, keys, &recorder, [](const std::string&) {}, 3)
                .status,
            0);
  EXPECT_EQ(roundsOnDisk, (std::vector<std::size_t>{1, 2}));
  const Recording recording = readBack(file);
  EXPECT_EQ(recording.rounds.size(), 3u);
  EXPECT_EQ(recording.seed, 99u);
}

}  // namespace
}  // namespace korva
