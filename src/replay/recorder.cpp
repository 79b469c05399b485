// Keeping and writing the recording.
#include "replay/recorder.h"

#include <memory>
#include <optional>
#include <utility>

#include "platform/keyboard.h"
#include "platform/program_control.h"
#include "replay/recording_file.h"

namespace korva {
namespace {

double secondsBetween(Instant from, Instant to) {
  return std::chrono::duration<double>(to - from).count();
}

constexpr WaitEnding kEndedWithTheSession{.quit = true, .seconds = 0};

// Runs a wait of the session and tells `note` how it ended: after how long, or with the session.
template <typename Wait, typename Note>
SessionStepResult timeWait(Game& game, Wait&& wait, Note&& note) {
  const Instant start = game.clock.now();
  SessionStepResult end;
  try {
    end = wait();
  } catch (const ProgramExit&) {
    note(kEndedWithTheSession);
    throw;
  }
  note(end ? kEndedWithTheSession
           : WaitEnding{.quit = false, .seconds = secondsBetween(start, game.clock.now())});
  return end;
}

}  // namespace

Recorder::Recorder(std::filesystem::path file, std::string gameVersion)
    : Recorder(std::move(gameVersion)) {
  alsoWriteTo(std::make_unique<RecordingFileTarget>(std::move(file)));
}

Recorder::Recorder(std::string gameVersion) {
  recording_.gameVersion = std::move(gameVersion);
}

void Recorder::alsoWriteTo(std::unique_ptr<RecordingTarget> target) {
  targets_.push_back(std::move(target));
}

void Recorder::checkWritable() const {
  for (const auto& target : targets_) target->checkWritable();
}

void Recorder::tellFailuresTo(std::function<void(const std::string&)> note) {
  failures_ = std::move(note);
}

void Recorder::write() const {
  if (targets_.empty()) return;
  const std::string text = recordingText(recording_);
  for (const auto& target : targets_) {
    if (!failures_) {
      target->write(text);
      continue;
    }
    try {
      target->write(text);
    } catch (const RecordingNotWritten& error) {
      failures_(error.what());
    }
  }
}

void Recorder::writeAtEnd() const {
  try {
    write();
  } catch (const RecordingNotWritten& error) {
    throw RecordingNotWritten(error.what(), true);
  }
}

void Recorder::titleEnded(const WaitEnding& ending) {
  recording_.title = ending;
  if (ending.quit) writeAtEnd();
}

void Recorder::roundBegins(std::uint64_t seed) {
  recording_.seed = seed;
  recording_.rounds.emplace_back();
  roundOpen_ = true;
}

void Recorder::ridersReleased(const RecordedRelease& release) {
  recording_.rounds.back().released.push_back(release);
}

void Recorder::stepKeyed(const RecordedStep& step) {
  recording_.rounds.back().keyed.push_back(step);
}

void Recorder::roundPlayedOut(long steps, std::uint64_t checksum) {
  RecordedRound& round = recording_.rounds.back();
  round.finished = true;
  round.steps = steps;
  round.checksum = checksum;
  roundOpen_ = false;
  write();
}

void Recorder::roundStopped(const StoppedRound& at) {
  RecordedRound& round = recording_.rounds.back();
  round.finished = false;
  round.stoppedAt = at.where;
  round.steps = at.steps;
  round.checksum = at.checksum;
  roundOpen_ = false;
  writeAtEnd();
}

void Recorder::reportEnded(const WaitEnding& ending) {
  recording_.rounds.back().report = ending;
  if (ending.quit) writeAtEnd();
}

RecordingStepKeys::RecordingStepKeys(StepKeys& keys, Recorder& recorder, const Game& game,
                                     RoundStanding& standing)
    : keys_(keys), recorder_(recorder), game_(game), standing_(standing) {}

std::vector<std::string> RecordingStepKeys::keysForStep(long step) {
  std::vector<std::string> keys = keys_.keysForStep(step);
  standing_.stepsBegin();
  applied_.clear();
  for (const std::string& key : keys) {
    if (!isRoundKey(key)) continue;
    applied_.push_back(key);
    // Escape ends the step where it stands; whatever came after it is never applied.
    if (key == keys::kEscape) {
      recorder_.stepKeyed({step, applied_, std::nullopt});
      break;
    }
  }
  return keys;
}

std::vector<int> RecordingStepKeys::ridersBackToPilot(long step) {
  standing_.stepsBegin();
  std::vector<int> riders = keys_.ridersBackToPilot(step);
  if (!riders.empty()) recorder_.ridersReleased({step, riders});
  return riders;
}

void RecordingStepKeys::stepPlayed(long step) {
  if (!applied_.empty()) {
    recorder_.stepKeyed({step, applied_, static_cast<std::uint32_t>(game_.play.checksum())});
  }
  keys_.stepPlayed(step);
}

void RecordingStepKeys::settlementBegins() {
  standing_.settles(game_.play);
  keys_.settlementBegins();
}

RecordingSteps::RecordingSteps(SessionSteps& inner, Recorder& recorder, const SeededChance& chance,
                               RoundStanding* standing)
    : ForwardingSteps(inner), recorder_(recorder), chance_(chance), standing_(standing) {}

SessionStepResult RecordingSteps::showTitle(Game& game) {
  return timeWait(
      game, [&] { return inner().showTitle(game); },
      [&](const WaitEnding& ending) { recorder_.titleEnded(ending); });
}

SessionStepResult RecordingSteps::playRound(Game& game) {
  // The seed is taken just before the first round.
  recorder_.roundBegins(chance_.seed());
  if (standing_ != nullptr) standing_->begins(game.play);
  // A round the session ends inside ends where its standing says a replay reaches it.
  const auto stopped = [&] {
    if (standing_ == nullptr || !recorder_.roundOpen()) return;
    recorder_.roundStopped(standing_->stopped(game.play.round.steps, game.play));
  };
  SessionStepResult end;
  try {
    end = inner().playRound(game);
  } catch (const ProgramExit&) {
    stopped();
    throw;
  }
  if (end) {
    stopped();
  } else if (recorder_.roundOpen()) {
    recorder_.roundPlayedOut(game.play.round.steps, game.play.checksum());
  }
  return end;
}

SessionStepResult RecordingSteps::showRoundReport(Game& game) {
  return timeWait(
      game, [&] { return inner().showRoundReport(game); },
      [&](const WaitEnding& ending) { recorder_.reportEnded(ending); });
}

}  // namespace korva
