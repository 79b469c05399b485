// The followed session's steps.
#include "net/follower_steps.h"

#include <utility>

#include "net/network_side.h"
#include "platform/key_texts.h"
#include "replay/round_line.h"
#include "replay/session_runs.h"
#include "screens/round_report.h"
#include "screens/title.h"

namespace korva {
namespace {

// A step the log may stop growing inside: the followed session ends there.
template <typename Step>
SessionStepResult unlessLogEnded(Step&& step) {
  try {
    return step();
  } catch (const NetworkBrokeOff& ended) {
    return SessionEnding{1, ended.message};
  }
}

}  // namespace

std::string FollowedWaits::pollKey() {
  if (!wait_ || !log_.waitOver(*wait_)) return {};
  return keys::kEnter;
}

void FollowedWaits::waitForTheEnd() {
  while (wait_ && !log_.waitOver(*wait_)) waits_.sleepUntil(waits_.now() + kFollowerLook);
}

FollowerSteps::FollowerSteps(Follower& follower, FollowedWaits& waits,
                             std::function<void(const std::string&)> stoppedLines)
    : follower_(follower), waits_(waits), stoppedLines_(std::move(stoppedLines)) {}

SessionStepResult FollowerSteps::showTitle(Game& game) {
  return unlessLogEnded([&]() -> SessionStepResult {
    drawTitle(game);
    waits_.openWait(0);
    waits_.waitKey();
    waits_.closeWait();
    follower_.chance.useSeed(follower_.log.title()->seed);
    return kSessionGoesOn;
  });
}

SessionStepResult FollowerSteps::loadDigitGlyphs(Game& game) {
  return GameSteps{}.loadDigitGlyphs(game);
}

SessionStepResult FollowerSteps::playRound(Game& game) {
  ++round_;
  RoundStanding standing;
  RoundOpening opening(game, standing, follower_.recorder, follower_.log, round_, follower_.waits);
  std::optional<FollowedRound> followed;
  RoundEnding ending;
  try {
    opening.open({});
    followed.emplace(follower_, round_, standing);
    ending = followed->playFromStart();
  } catch (const NetworkBrokeOff& ended) {
    const std::optional<StoppedRound>& stopped =
        followed ? followed->stats().stopped : opening.stopped();
    if (stopped && stoppedLines_) {
      GameSession session = game.play.session;
      session.score = stopped->score;
      stoppedLines_(
          stoppedRoundLine(static_cast<long>(round_), stopped->steps, session, stopped->checksum));
    }
    return SessionEnding{1, ended.message};
  }
  if (ending.kind == RoundEnding::Kind::Escape) {
    // Escape ends the session inside the round, after the steps played.
    if (follower_.recorder != nullptr) {
      follower_.recorder->roundStopped(standing.stopped(game.play.round.steps, game.play));
    }
    return SessionEnding{0, "machine " + std::to_string(ending.machine) + " ended the session"};
  }
  return kSessionGoesOn;
}

SessionStepResult FollowerSteps::flashArena(Game& game) {
  const std::uint32_t lastRound = follower_.log.title()->lastRound;
  if (lastRound != 0 && round_ >= lastRound) {
    return SessionEnding{0, "the session's " + std::to_string(lastRound) + " rounds are played"};
  }
  return GameSteps{}.flashArena(game);
}

SessionStepResult FollowerSteps::showRoundReport(Game& game) {
  return unlessLogEnded([&]() -> SessionStepResult {
    waits_.openWait(round_);
    korva::showRoundReport(game);
    waits_.closeWait();
    return kSessionGoesOn;
  });
}

SessionEnding followSession(Machine& machine, PlayState& state, const ConfirmedLog& log,
                            const FollowedSession& how) {
  FollowedWaits waits(log, machine.clock());
  SeededChance chance(state.generator);
  Game game{state,           waits,           machine.tones(),
            chance,          machine.clock(), machine.presentation(),
            how.glyphFolders};
  Follower follower{.game = game,
                    .chance = chance,
                    .log = log,
                    .recorder = how.recorder,
                    .waits = machine.clock(),
                    .showAt = how.showAt,
                    .checks = how.checks};
  FollowerSteps steps(follower, waits);
  return runRecordedSteps(game, chance, steps, how.recorder, how.roundLine, std::nullopt);
}

}  // namespace korva
