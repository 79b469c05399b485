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
#include "replay/recording_file.h"
#include "replay/session_runs.h"
#include "support/headless_game.h"
#include "support/planned_keys.h"
#include "support/scratch_folder.h"

namespace korva {
namespace {

// A game on memory-only services with the game's own generator, as a headless run has it.
struct Rig {
  Rig(std::optional<std::uint64_t> seed) : chance(seed) {}
  Display display;
  RecordingToneGenerator tones;
  VirtualClock clock;
  ImmediatePresentation presentation;
  SeededChance chance;
  ReplayWaits waits{clock, nullptr};
  Game game{display, waits, tones, chance, clock, presentation, {committedAssetsFolder()}};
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
      replaySession(rig.game, rig.chance, rig.waits, recording, ReplayPace::AtOnce,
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
  otherSeed.seed += 1;
  EXPECT_EQ(replay(otherSeed, &divergence).status, 1);
  ASSERT_TRUE(divergence.has_value());
  EXPECT_EQ(divergence->round, 1);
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
