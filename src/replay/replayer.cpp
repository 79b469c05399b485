// Playing a recording back and checking it as it goes.
#include "replay/replayer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/program_control.h"
#include "replay/recorder.h"
#include "replay/round_line.h"

namespace korva {
namespace {

// How often a replayed wait looks at the player's keyboard for Escape: once a step.
constexpr Duration kEscapeLook = kStepLength;

// Thrown from a round's keys to the replay's round: the recording stops agreeing at this step,
// or it ends inside the round (the session ended there without Escape).
struct StepDiverged {
  long step;
};
struct RecordingRanOut {};
// The round was played out as recorded, and the recording ends in its settlement.
struct SettlementReached {};

const SessionEnding kReplayOver{0, {}};

// A step with the player's Escape as the session's ending.
template <typename Step>
SessionStepResult watched(Step&& step) {
  try {
    return step();
  } catch (const ViewerEscaped&) {
    return kReplayOver;
  }
}

}  // namespace

ReplayWaits::ReplayWaits(Clock& clock, Keyboard* watched) : clock_(clock), watched_(watched) {}

std::string ReplayWaits::pollKey() {
  checkForEscape();
  if (!keyWaiting_) return {};
  keyWaiting_ = false;
  return keys::kEnter;
}

void ReplayWaits::waitKey() {
  waitOut();
}

void ReplayWaits::waitForTypedKey() {
  if (keyWaiting_) return;
  waitOut();
  keyWaiting_ = true;
}

void ReplayWaits::discardTypedKeys() {
  keyWaiting_ = false;
  if (watched_ != nullptr) watched_->discardTypedKeys();
}

void ReplayWaits::checkForEscape() {
  if (watched_ == nullptr) return;
  for (std::string key = watched_->pollKey(); !key.empty(); key = watched_->pollKey()) {
    if (key == keys::kEscape) throw ViewerEscaped{};
  }
}

void ReplayWaits::waitOut() {
  const Instant deadline = clock_.now() + wait_;
  checkForEscape();
  while (clock_.now() < deadline) {
    clock_.sleepUntil(std::min(deadline, clock_.now() + kEscapeLook));
    checkForEscape();
  }
}

ReplayStepKeys::ReplayStepKeys(const Game& game, ReplayWaits& waits) : game_(game), waits_(waits) {}

void ReplayStepKeys::startRound(long number, const RecordedRound& round) {
  resumeRound(number, round, 0);
}

void ReplayStepKeys::resumeRound(long number, const RecordedRound& round, long step) {
  number_ = number;
  round_ = &round;
  const auto keyed =
      std::lower_bound(round.keyed.begin(), round.keyed.end(), step,
                       [](const RecordedStep& entry, long at) { return entry.step < at; });
  next_ = static_cast<std::size_t>(keyed - round.keyed.begin());
  const auto released =
      std::lower_bound(round.released.begin(), round.released.end(), step,
                       [](const RecordedRelease& entry, long at) { return entry.step < at; });
  nextRelease_ = static_cast<std::size_t>(released - round.released.begin());
}

std::vector<int> ReplayStepKeys::ridersBackToPilot(long step) {
  if (watch_ != nullptr) watch_->stepBegins(number_, step);
  if (nextRelease_ >= round_->released.size()) return {};
  const RecordedRelease& release = round_->released[nextRelease_];
  if (release.step != step) return {};
  ++nextRelease_;
  return release.riders;
}

const RecordedStep* ReplayStepKeys::keyedAt(long step) const {
  if (next_ >= round_->keyed.size() || round_->keyed[next_].step != step) return nullptr;
  return &round_->keyed[next_];
}

std::vector<std::string> ReplayStepKeys::keysForStep(long step) {
  // The recorded round ended after its last step; this one goes on.
  const bool playedOut = round_->finished || round_->stoppedAt == RoundStop::Settlement;
  if (playedOut && step >= round_->steps) throw StepDiverged{round_->steps - 1};
  if (!playedOut && step == round_->steps) {
    const RecordedStep* keyed = keyedAt(step);
    if (keyed == nullptr) throw RecordingRanOut{};
    return keyed->keys;  // ending in the Escape that ended the session
  }
  waits_.checkForEscape();
  const RecordedStep* keyed = keyedAt(step);
  return keyed == nullptr ? std::vector<std::string>{} : keyed->keys;
}

void ReplayStepKeys::stepPlayed(long step) {
  std::optional<std::uint64_t> checksum;
  if (const RecordedStep* keyed = keyedAt(step)) {
    ++next_;
    if (checking_) {
      checksum = game_.play.checksum();
      if (keyed->checkAfter && *keyed->checkAfter != static_cast<std::uint32_t>(*checksum)) {
        throw StepDiverged{step};
      }
    }
  }
  if (watch_ != nullptr) watch_->stepEnded(number_, step);
  if (!round_->finished && round_->stoppedAt == RoundStop::Settlement &&
      step == round_->steps - 1) {
    // The claim is that this step ended the round: its settlement must begin here, whatever
    // the state's checksum says (a stop between steps has the same one).
    if (!roundIsOver(game_.play.round)) throw StepDiverged{step};
    if (!checksum) checksum = game_.play.checksum();
    if (*checksum != round_->checksum) throw StepDiverged{step};
    throw SettlementReached{};
  }
}

ReplaySteps::ReplaySteps(SessionSteps& inner, const Recording& recording, ReplayStepKeys& keys,
                         ReplayWaits& waits, ReplayPace pace,
                         std::function<void(const std::string&)> line)
    : ForwardingSteps(inner),
      recording_(recording),
      keys_(keys),
      waits_(waits),
      pace_(pace),
      line_(std::move(line)) {}

void ReplaySteps::setWait(const WaitEnding& ending) {
  const double seconds = pace_ == ReplayPace::AsRecorded && !ending.quit
                             ? std::min(ending.seconds, kLongestReplayedWait)
                             : 0;
  waits_.setWait(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)));
}

SessionStepResult ReplaySteps::showTitle(Game& game) {
  setWait(recording_.title);
  if (SessionStepResult end = watched([&] { return inner().showTitle(game); })) return end;
  if (recording_.title.quit) return endAsRecorded(0);
  return kSessionGoesOn;
}

SessionStepResult ReplaySteps::loadDigitGlyphs(Game& game) {
  return watched([&] { return inner().loadDigitGlyphs(game); });
}

SessionStepResult ReplaySteps::flashArena(Game& game) {
  return watched([&] { return inner().flashArena(game); });
}

SessionStepResult ReplaySteps::playRound(Game& game) {
  ++played_;
  // A recording that ends after a report ends here.
  if (played_ > static_cast<long>(recording_.rounds.size())) {
    --played_;
    return endAsRecorded(0);
  }
  const RecordedRound& recorded = recording_.rounds[static_cast<std::size_t>(played_ - 1)];
  if (!recorded.finished && recorded.stoppedAt == RoundStop::ArenaDrawing) {
    // The session ended before the round's first step: the state it began from is all there
    // is to check.
    const std::uint64_t checksum = game.play.checksum();
    if (checksum != recorded.checksum) return diverge(played_, 0);
    line_(stoppedRoundLine(played_, 0, game.play.session, checksum));
    return endAsRecorded(0);
  }
  keys_.startRound(played_, recorded);
  return replayRound(game, recorded, [&] { return inner().playRound(game); });
}

void ReplaySteps::resumeAt(long round, long step) {
  played_ = round;
  keys_.resumeRound(round, recording_.rounds[static_cast<std::size_t>(round - 1)], step);
}

SessionStepResult ReplaySteps::continueRound(Game& game) {
  const RecordedRound& recorded = recording_.rounds[static_cast<std::size_t>(played_ - 1)];
  return replayRound(game, recorded, [&] { return inner().continueRound(game); });
}

template <typename Play>
SessionStepResult ReplaySteps::replayRound(Game& game, const RecordedRound& recorded, Play&& play) {
  // The round stopped where the recorded session ended inside it: it must stand as recorded.
  const auto matchesStop = [&]() -> SessionStepResult {
    const std::uint64_t checksum = game.play.checksum();
    if (game.play.round.steps != recorded.steps || checksum != recorded.checksum) {
      return diverge(played_, std::max(0L, game.play.round.steps - 1));
    }
    line_(stoppedRoundLine(played_, game.play.round.steps, game.play.session, checksum));
    return kSessionGoesOn;
  };
  // Whether the round stands at the step where the recorded session ended inside its steps.
  const auto atRecordedStop = [&] {
    return !recorded.finished && recorded.stoppedAt == RoundStop::InSteps &&
           game.play.round.steps == recorded.steps;
  };
  try {
    if (play()) {
      // Escape as recorded, at the step where it ended the session.
      if (!atRecordedStop()) return kReplayOver;
      if (SessionStepResult parted = matchesStop()) return parted;
      return endAsRecorded(game.play.round.steps);
    }
  } catch (const StepDiverged& at) {
    return diverge(played_, at.step);
  } catch (const RecordingRanOut&) {
    if (SessionStepResult parted = matchesStop()) return parted;
    return endAsRecorded(game.play.round.steps);
  } catch (const SettlementReached&) {
    line_(stoppedRoundLine(played_, game.play.round.steps, game.play.session, recorded.checksum));
    return endAsRecorded(game.play.round.steps);
  } catch (const ViewerEscaped&) {
    // The player's own Escape ends the replay where it stands.
    if (atRecordedStop()) {
      if (SessionStepResult parted = matchesStop()) return parted;
    }
    return kReplayOver;
  } catch (const ProgramExit&) {
    if (atRecordedStop()) {
      if (SessionStepResult parted = matchesStop()) return parted;
    }
    throw;
  }
  const std::uint64_t checksum = game.play.checksum();
  if (!recorded.finished || game.play.round.steps != recorded.steps ||
      checksum != recorded.checksum) {
    return diverge(played_, std::min(game.play.round.steps, recorded.steps) - 1);
  }
  line_(roundLine(played_, game.play.round.steps, game.play.session, checksum));
  return kSessionGoesOn;
}

SessionStepResult ReplaySteps::showRoundReport(Game& game) {
  const RecordedRound& recorded = recording_.rounds[static_cast<std::size_t>(played_ - 1)];
  const WaitEnding ending = recorded.report.value_or(WaitEnding{true, 0});
  setWait(ending);
  if (SessionStepResult end = watched([&] { return inner().showRoundReport(game); })) return end;
  if (ending.quit) return endAsRecorded(recorded.steps);
  return kSessionGoesOn;
}

SessionEnding ReplaySteps::endAsRecorded(long step) {
  if (played_ < static_cast<long>(recording_.rounds.size())) {
    divergence_ = ReplayDivergence{played_, step, ReplayDivergence::Kind::EndedEarly};
    return SessionEnding{1, {}};
  }
  return kReplayOver;
}

SessionEnding ReplaySteps::diverge(long round, long step) {
  divergence_ = ReplayDivergence{round, step};
  return SessionEnding{1, {}};
}

}  // namespace korva
