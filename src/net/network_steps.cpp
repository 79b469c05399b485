// The network game's steps.
#include "net/network_steps.h"

#include <array>
#include <cstdio>
#include <utility>

#include "replay/round_line.h"
#include "screens/round_report.h"

namespace korva {
namespace {

std::string milliseconds(Instant instant) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.3f",
                std::chrono::duration<double, std::milli>(instant.time_since_epoch()).count());
  return text.data();
}

std::string statsLine(std::uint32_t round, const NetworkRoundStats& stats) {
  return "round " + std::to_string(round) + " first step at " + milliseconds(stats.firstStep) +
         " ms, " + std::to_string(stats.steps) + " steps, " +
         std::to_string(stats.rollback.rollbacks) + " rollbacks (deepest " +
         std::to_string(stats.rollback.deepestRollback) + ", " +
         std::to_string(stats.rollback.stepsReplayed) + " steps played again), " +
         std::to_string(stats.stalls) + " waits at the window";
}

// A step the game may break off from inside, wherever it sleeps: that is its ending.
template <typename Step>
SessionStepResult unlessBrokenOff(Step&& step) {
  try {
    return step();
  } catch (const NetworkBrokeOff& broken) {
    return SessionEnding{1, broken.message};
  }
}

}  // namespace

NetworkSteps::NetworkSteps(NetworkSide& side, SharedWaits& waits, SeededChance& chance,
                           const TitleStatus& title, Recorder* recorder,
                           std::function<void(const std::string&)> stats,
                           std::function<void(const std::string&)> stoppedLines)
    : side_(side),
      waits_(waits),
      chance_(chance),
      title_(title),
      recorder_(recorder),
      stats_(std::move(stats)),
      stoppedLines_(std::move(stoppedLines)) {}

void NetworkSteps::tellStopped(const Game& game, const RoundStopped& stopped) const {
  if (!stoppedLines_) return;
  GameSession session = game.play.session;
  session.score = stopped.score;
  stoppedLines_(stoppedRoundLine(static_cast<long>(round_), static_cast<long>(stopped.steps),
                                 session, stopped.checksum));
}

SessionStepResult NetworkSteps::showTitle(Game& game) {
  return unlessBrokenOff([&]() -> SessionStepResult {
    showNetworkTitle(game, side_, waits_, title_);
    inTitle_ = false;
    chance_.useSeed(side_.agreed()->seed);
    return kSessionGoesOn;
  });
}

SessionStepResult NetworkSteps::loadDigitGlyphs(Game& game) {
  return unlessBrokenOff([&] { return GameSteps{}.loadDigitGlyphs(game); });
}

SessionStepResult NetworkSteps::playRound(Game& game) {
  ++round_;
  NetworkRoundStats stats;
  RoundEnding ending;
  try {
    ending = playNetworkRound(game, side_, rollback_, round_, recorder_, stats);
  } catch (const NetworkBrokeOff& broken) {
    if (stats.stopped) tellStopped(game, *stats.stopped);
    return SessionEnding{1, broken.message};
  }
  if (stats_) stats_(statsLine(round_, stats));
  if (ending.kind == RoundEnding::Kind::Escape) {
    return SessionEnding{0, "machine " + std::to_string(ending.machine) + " ended the session"};
  }
  return kSessionGoesOn;
}

SessionStepResult NetworkSteps::flashArena(Game& game) {
  const std::uint32_t lastRound = side_.agreed()->lastRound;
  if (lastRound != 0 && round_ >= lastRound) {
    return SessionEnding{0, "the session's " + std::to_string(lastRound) + " rounds are played"};
  }
  return unlessBrokenOff([&] { return GameSteps{}.flashArena(game); });
}

SessionStepResult NetworkSteps::showRoundReport(Game& game) {
  return unlessBrokenOff([&]() -> SessionStepResult {
    waits_.openWait(round_);
    korva::showRoundReport(game);
    waits_.closeWait();
    return kSessionGoesOn;
  });
}

}  // namespace korva
