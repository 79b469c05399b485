// Recording a session as it is played: the keys each round applies, how the waits ended and a
// checksum at the end of every round, written to the recording's file as the session goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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

// The recording and its file, told what happens as the session goes: one game on one machine
// or on each machine of a network game. The file is rewritten whole at the end of every round
// and when the session ends, each time through a temporary file beside it that then takes its
// place, so the file is always a complete recording of the session so far, whatever happens to
// the program.
class Recorder {
 public:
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

  Recorder(std::filesystem::path file, std::string gameVersion);

  const Recording& recording() const { return recording_; }
  // Whether the recording can be written, so a player learns before the session, not after
  // it: the name is a regular file, a link to one (the recording then goes to the file it
  // leads to) or nothing yet, and a file can be made beside it. Removes the temporary files
  // that killed runs left beside it. Throws RecordingNotWritten when it cannot be written.
  void checkWritable() const;
  // From now on a file that cannot be written is told to `note`, and the session goes on;
  // otherwise the RecordingNotWritten is thrown.
  void tellFailuresTo(std::function<void(const std::string&)> note);
  // The file as the recording stands now.
  void write() const;

  // The session's events, in their order. A wait that the session ended is written at once.
  void titleEnded(const WaitEnding& ending);
  // A round begins, on the session's seed, from the state whose checksum is `atStart`.
  void roundBegins(std::uint64_t seed, std::uint64_t atStart);
  // Kept up by whoever plays the round's steps, for a round the session ends inside.
  RoundProgress& progress() { return progress_; }
  void ridersReleased(const RecordedRelease& release);
  void stepKeyed(const RecordedStep& step);
  // Whether the round begun is still to end.
  bool roundOpen() const { return roundOpen_; }
  // The round ends played out after `steps` steps, with the state's checksum then.
  void roundPlayedOut(long steps, std::uint64_t checksum);
  // The round ends with the session: inside its steps, after `steps` of them, with the state
  // then; while its arena was drawn, before its first step, with the state it began from; or
  // in its settlement (the winner's bonus counting up) after its last step `steps`, with the
  // state after that step.
  void roundStopped(long steps, std::uint64_t checksum);
  void roundStoppedInArena();
  void roundStoppedSettling(long steps, std::uint64_t afterLastStep);
  void reportEnded(const WaitEnding& ending);

 private:
  std::filesystem::path file_;
  Recording recording_;
  bool roundOpen_ = false;
  RoundProgress progress_;
  std::uint64_t atStart_ = 0;  // the round's state before its set-up
  std::function<void(const std::string&)> failures_;

  // Throws RecordingNotWritten when the file cannot be written.
  void writeFile() const;
  // The same as the session ends: the error then says nobody is left to read it on the screen.
  void writeAtEnd() const;
  void roundEndedWithSession(RoundStop where, long steps, std::uint64_t checksum);
};

// A round's keys as they come, noted in the recording with the state after each keyed step.
class RecordingStepKeys final : public StepKeys {
 public:
  RecordingStepKeys(StepKeys& keys, Recorder& recorder, const Game& game);

  std::vector<std::string> keysForStep(long step) override;
  void stepPlayed(long step) override;
  std::vector<int> ridersBackToPilot(long step) override;

 private:
  StepKeys& keys_;
  Recorder& recorder_;
  const Game& game_;
  std::vector<std::string> applied_;  // the round keys of the step under way
  int eliminatedBefore_ = 0;          // riders out before the step under way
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
