// Recording a session as it is played: the keys each round applies, how the waits ended and a
// checksum at the end of every round, written to the recording's file as the session goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/chance.h"
#include "replay/recording.h"
#include "round/round.h"
#include "session/session.h"

namespace korva {

// The checksum of the game's state as it stands.
std::uint64_t gameChecksum(const Game& game, const RandomGenerator& generator);

// The recording and its file, told what happens as the session goes: one game on one machine
// or on each machine of a network game. The file is rewritten whole at the end of every round
// and when the session ends, each time under a new name beside it that then takes its place,
// so the file is always a complete recording of the session so far, whatever happens to the
// program.
class Recorder {
 public:
  Recorder(std::filesystem::path file, std::string gameVersion);

  const Recording& recording() const { return recording_; }
  // Whether a file can be made beside the recording's, so a player learns before the session,
  // not after it. Throws std::runtime_error when not.
  void checkWritable() const;
  // From now on a file that cannot be written is told to `note`, and the session goes on;
  // otherwise the std::runtime_error is thrown.
  void tellFailuresTo(std::function<void(const std::string&)> note);
  // The file as the recording stands now.
  void write() const;

  // The session's events, in their order. A wait that the session ended is written at once.
  void titleEnded(const WaitEnding& ending);
  // A round begins, on the session's seed.
  void roundBegins(std::uint64_t seed);
  void ridersReleased(const RecordedRelease& release);
  void stepKeyed(const RecordedStep& step);
  // Whether the round begun is still to end.
  bool roundOpen() const { return roundOpen_; }
  // The round ends, played out after `steps` steps or with the session ended inside it there,
  // and the state's checksum then. Writes the file.
  void roundPlayedOut(long steps, std::uint64_t checksum);
  void roundStopped(long steps, std::uint64_t checksum);
  void reportEnded(const WaitEnding& ending);

 private:
  std::filesystem::path file_;
  Recording recording_;
  bool roundOpen_ = false;
  std::function<void(const std::string&)> failures_;

  void roundEnded(long steps, std::uint64_t checksum);
};

// A round's keys as they come, noted in the recording with the state after each keyed step.
class RecordingStepKeys final : public StepKeys {
 public:
  RecordingStepKeys(StepKeys& keys, Recorder& recorder, const Game& game,
                    const SeededChance& chance);

  std::vector<std::string> keysForStep(long step) override;
  void stepPlayed(long step) override;
  std::vector<int> ridersBackToPilot(long step) override;

 private:
  StepKeys& keys_;
  Recorder& recorder_;
  const Game& game_;
  const SeededChance& chance_;
  std::vector<std::string> applied_;  // the round keys of the step under way
};

// The session's steps with the recording kept alongside: the seed, the waits, the rounds.
class RecordingSteps final : public ForwardingSteps {
 public:
  // `inner` tells the recorder its rounds' keys: through a RecordingStepKeys on the same
  // recorder, or as a network game agrees on them. A round that `inner` has not ended in the
  // recording by itself ends where the game stands.
  RecordingSteps(SessionSteps& inner, Recorder& recorder, const SeededChance& chance);

  SessionStepResult showTitle(Game& game) override;
  SessionStepResult playRound(Game& game) override;
  SessionStepResult showRoundReport(Game& game) override;

 private:
  Recorder& recorder_;
  const SeededChance& chance_;
};

}  // namespace korva
