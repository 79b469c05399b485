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
  // Three decimals of a millisecond, so 1234567 microseconds print as "1234.567". snprintf cuts a
  // longer text to fit the array.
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
         std::to_string(stats.stalls) + " waits at the window, last step at " +
         milliseconds(stats.lastStep) + " ms, window " + std::to_string(stats.pace.window) +
         " delay " + std::to_string(stats.pace.inputDelay);
}

std::string followedStatsLine(std::uint32_t round, const NetworkRoundStats& stats) {
  return "round " + std::to_string(round) + " followed: first step at " +
         milliseconds(stats.firstStep) + " ms, " + std::to_string(stats.steps) + " steps, " +
         std::to_string(stats.stalls) + " waits for confirmed keys";
}

// A step the game may break off from inside, wherever it sleeps: that is its ending.
template <typename Step>
SessionStepResult unlessBrokenOff(Step&& step) {
  // Only NetworkBrokeOff becomes an ending, with status 1. Other exceptions pass through to the
  // caller.
  try {
    return step();
  } catch (const NetworkBrokeOff& broken) {
    return SessionEnding{1, broken.message};
  }
}

}  // namespace

NetworkSteps::NetworkSteps(SessionOnMachine& machine, SharedWaits& waits, const TitleStatus& title,
                           Lines lines)
    : machine_(machine),
      waits_(waits),
      title_(title),
      lines_(std::move(lines)),
      follower_{
          .game = machine.game,
          .chance = machine.chance,
          .log = machine.side.log(),
          .recorder = machine.recorder,
          .waits = machine.network,
          .showAt = [&side = machine.side](const Start& start,
                                           long step) { return side.showFollowedAt(start, step); },
          .checks = {}} {}

void NetworkSteps::tellStopped(const Game& game, const StoppedRound& stopped) const {
  if (!lines_.stopped) return;
  GameSession session = game.play.session;
  session.score = stopped.score;
  lines_.stopped(stoppedRoundLine(static_cast<long>(round_), static_cast<long>(stopped.steps),
                                  session, stopped.checksum));
}

SessionStepResult NetworkSteps::showTitle(Game& game) {
  return unlessBrokenOff([&]() -> SessionStepResult {
    showNetworkTitle(game, machine_.side, waits_, title_);
    inTitle_ = false;
    machine_.chance.useSeed(machine_.side.agreed()->seed);
    return kSessionGoesOn;
  });
}

SessionStepResult NetworkSteps::loadDigitGlyphs(Game& game) {
  return unlessBrokenOff([&] { return GameSteps{}.loadDigitGlyphs(game); });
}

SessionStepResult NetworkSteps::playRound(Game& game) {
  ++round_;
  NetworkSide& side = machine_.side;
  RoundStanding standing;
  RoundOpening opening(game, standing, machine_.recorder, side.log(), round_, game.clock);
  opening_ = true;
  std::optional<RoundEnding> ending;
  std::optional<NetworkRound> played;
  std::optional<FollowedRound> followed;
  const auto stopped = [&]() -> const std::optional<StoppedRound>& {
    if (played) return played->stats().stopped;
    if (followed) return followed->stats().stopped;
    return opening.stopped();
  };
  try {
    const Start start = opening.open([&] { side.readyForRound(round_); });
    opening_ = false;
    if (start.machines.has(side.localMachine())) {
      ending = played.emplace(machine_, rollback_, round_, standing).playFromStart();
    } else {
      ending = followed.emplace(follower_, round_, standing).playFromStart();
    }
  } catch (const NetworkBrokeOff& broken) {
    if (stopped()) tellStopped(game, *stopped());
    return SessionEnding{1, broken.message};
  }
  if (lines_.stats) {
    lines_.stats(played ? statsLine(round_, played->stats())
                        : followedStatsLine(round_, followed->stats()));
  }
  if (ending->kind == RoundEnding::Kind::Escape) {
    // Escape ends the session inside the round, after the steps played.
    if (machine_.recorder != nullptr) {
      machine_.recorder->roundStopped(standing.stopped(game.play.round.steps, game.play));
    }
    return SessionEnding{0, "machine " + std::to_string(ending->machine) + " ended the session"};
  }
  return kSessionGoesOn;
}

bool NetworkSteps::behind() const {
  const NetworkSide& side = machine_.side;
  const ConfirmedLog::Round* next = side.log().round(opening_ ? round_ : round_ + 1);
  if (next == nullptr) return false;
  const std::optional<Instant> shown = side.showFollowedAt(next->start, 0);
  return shown && *shown < machine_.network.now();
}

SessionStepResult NetworkSteps::flashArena(Game& game) {
  const std::uint32_t lastRound = machine_.side.agreed()->lastRound;
  if (lastRound != 0 && round_ >= lastRound) {
    return SessionEnding{0, "the session's " + std::to_string(lastRound) + " rounds are played"};
  }
  return unlessBrokenOff([&] { return GameSteps{}.flashArena(game); });
}

SessionStepResult NetworkSteps::showRoundReport(Game& game) {
  return unlessBrokenOff([&]() -> SessionStepResult {
    // The report's wait carries the round's number, which is how the machines mean the same wait
    // when a key ends it.
    waits_.openWait(round_);
    korva::showRoundReport(game);
    waits_.closeWait();
    return kSessionGoesOn;
  });
}

}  // namespace korva
