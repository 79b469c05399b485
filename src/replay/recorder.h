// Recording a session as it is played: the keys each round applies, how the waits ended and a
// checksum at the end of every round, written to the recording's file as the session goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/chance.h"
#include "replay/recording.h"
#include "round/round.h"
#include "session/session.h"

namespace korva {

// A recording that could not be written, with the reason; `sessionEnding` when the session was
// ending anyway (a quit, a signal), so nobody is left to read it on the screen.
class RecordingNotWritten : public std::runtime_error {
 public:
  explicit RecordingNotWritten(const std::string& what, bool ending = false)
      : std::runtime_error(what), sessionEnding(ending) {}
  bool sessionEnding;
};

// The checksum of the game's state as it stands.
std::uint64_t gameChecksum(const Game& game, const RandomGenerator& generator);

// The recording and its file. The file is rewritten whole at the end of every round and when
// the session ends, each time under a new name beside it that then takes its place, so the file
// is always a complete recording of the session so far, whatever happens to the program.
class SessionRecorder {
 public:
  SessionRecorder(std::filesystem::path file, std::string gameVersion);

  // What the round under way has got to, so a round the session ends inside can be recorded
  // at a point a replay reaches exactly, whatever the clock did.
  struct RoundProgress {
    bool stepsBegun = false;  // its first step has asked for keys
    RiderTable<std::int32_t> scoresAfterLastStep{};
    // The last played step put a rider out, and the checksum after it: the round's last step
    // always does, and it is the state its settlement starts from.
    bool lastStepEliminated = false;
    std::uint64_t afterLastElimination = 0;
  };

  Recording& recording() { return recording_; }
  RoundProgress& progress() { return progress_; }
  // Whether the recording can be written, so a player learns before the session, not after
  // it: the name is a regular file, a link to one (the recording then goes to the file it
  // leads to) or nothing yet, and a file can be made beside it. Removes the temporary files
  // that killed runs left beside it. Throws RecordingNotWritten when it cannot be written.
  void checkWritable() const;
  // The file as the recording stands now, through a temporary file beside it that then takes
  // its place. Throws RecordingNotWritten when it cannot be written.
  void write() const;
  // The same as the session ends.
  void writeAtEnd() const;

 private:
  std::filesystem::path file_;
  Recording recording_;
  RoundProgress progress_;
};

// A round's keys as they come, noted in the recording with the state after each keyed step.
class RecordingStepKeys final : public StepKeys {
 public:
  RecordingStepKeys(StepKeys& keys, SessionRecorder& recorder, const Game& game,
                    const SeededChance& chance);

  std::vector<std::string> keysForStep(long step) override;
  void stepPlayed(long step) override;
  std::vector<int> ridersBackToPilot(long step) override;

 private:
  StepKeys& keys_;
  Recording& recording_;
  SessionRecorder::RoundProgress& progress_;
  const Game& game_;
  const SeededChance& chance_;
  std::vector<std::string> applied_;  // the round keys of the step under way
  int eliminatedBefore_ = 0;          // riders out before the step under way
};

// The session's steps with the recording kept alongside: the seed, the waits, the rounds.
class RecordingSteps final : public ForwardingSteps {
 public:
  // `inner` takes its rounds' keys from a RecordingStepKeys on the same recording.
  RecordingSteps(SessionSteps& inner, SessionRecorder& recorder, const SeededChance& chance);

  void showTitle(Game& game) override;
  void playRound(Game& game) override;
  void showRoundReport(Game& game) override;

 private:
  SessionRecorder& recorder_;
  const SeededChance& chance_;
};

}  // namespace korva
