// Recording a session as it is played: the keys each round applies, how the waits ended and a
// checksum at the end of every round, kept as the session's events come and put in the
// recording's file (recording_target.h) as the session goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/chance.h"
#include "replay/recording.h"
#include "replay/recording_target.h"
#include "replay/round_standing.h"
#include "round/round.h"
#include "session/session.h"

namespace korva {

// The recording and where it is kept, told what happens as the session goes: one game on one
// machine or on each machine of a network game. Its file (and its copy in a host's memory, for
// the short link) is rewritten whole at the end of every round and when the session ends, each
// time through a temporary file beside it that then takes its place, so the file is always a
// complete recording of the session so far, whatever happens to the program.
class Recorder {
 public:
  // Recording into `file`.
  Recorder(std::filesystem::path file, std::string gameVersion);
  // Recording into no target yet: see alsoWriteTo.
  explicit Recorder(std::string gameVersion);
  Recorder(Recorder&&) = default;
  Recorder& operator=(Recorder&&) = default;

  // From now on the recording goes to `target` too, each time it goes to the others.
  void alsoWriteTo(std::unique_ptr<RecordingTarget> target);

  const Recording& recording() const { return recording_; }
  // Whether the recording can be written, so a player learns before the session, not after
  // it: for a file, the name is a regular file, a link to one (the recording then goes to the
  // file it leads to) or nothing yet, and a file can be made beside it. Removes the temporary
  // files that killed runs left beside it. Throws RecordingNotWritten when it cannot be written.
  void checkWritable() const;
  // From now on a file that cannot be written is told to `note`, and the session goes on;
  // otherwise the RecordingNotWritten is thrown.
  void tellFailuresTo(std::function<void(const std::string&)> note);
  // The targets as the recording stands now.
  void write() const;

  // The session's events, in their order. A wait that the session ended is written at once.
  void titleEnded(const WaitEnding& ending);
  // A round begins, on the session's seed.
  void roundBegins(std::uint64_t seed);
  void ridersReleased(const RecordedRelease& release);
  void stepKeyed(const RecordedStep& step);
  // Whether the round begun is still to end.
  bool roundOpen() const { return roundOpen_; }
  // The round ends played out after `steps` steps, with the state's checksum then.
  void roundPlayedOut(long steps, std::uint64_t checksum);
  // The round ends with the session, where its standing says a replay reaches it.
  void roundStopped(const StoppedRound& at);
  void reportEnded(const WaitEnding& ending);

 private:
  std::vector<std::unique_ptr<RecordingTarget>> targets_;
  Recording recording_;
  bool roundOpen_ = false;
  std::function<void(const std::string&)> failures_;

  // As write(), as the session ends: the error then says nobody is left to read it on the
  // screen.
  void writeAtEnd() const;
};

// A round's keys as they come, noted in the recording with the state after each keyed step, and
// the round's stages told to `standing` as the round reaches them.
class RecordingStepKeys final : public StepKeys {
 public:
  RecordingStepKeys(StepKeys& keys, Recorder& recorder, const Game& game, RoundStanding& standing);

  std::vector<std::string> keysForStep(long step) override;
  void stepPlayed(long step) override;
  std::vector<int> ridersBackToPilot(long step) override;
  void settlementBegins() override;

 private:
  StepKeys& keys_;
  Recorder& recorder_;
  const Game& game_;
  RoundStanding& standing_;
  std::vector<std::string> applied_;  // the round keys of the step under way
};

// The session's steps with the recording kept alongside: the seed, the waits, the rounds.
class RecordingSteps final : public ForwardingSteps {
 public:
  // `inner` tells the recorder its rounds' keys: through a RecordingStepKeys on the same
  // recorder and on `standing`, and a round the session ends inside then ends where `standing`
  // says; or, with no standing, as a network game agrees on them, ending such a round in the
  // recording itself.
  RecordingSteps(SessionSteps& inner, Recorder& recorder, const SeededChance& chance,
                 RoundStanding* standing);

  SessionStepResult showTitle(Game& game) override;
  SessionStepResult playRound(Game& game) override;
  SessionStepResult showRoundReport(Game& game) override;

 private:
  Recorder& recorder_;
  const SeededChance& chance_;
  RoundStanding* standing_;
};

}  // namespace korva
