// The session steps of network play on one machine, for the one session loop: the title with
// its status line until a key on any machine, the digit glyphs, each round played with the
// other machines, the flash, and the report whose wait a key on any machine ends. The game
// ends from a step as a value: Escape on some machine, the host's last round played out, or the
// game broken off (the host gone, a desync, a dropped machine...).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "net/followed_round.h"
#include "net/network_round.h"
#include "net/network_side.h"
#include "net/network_title.h"
#include "net/rollback.h"
#include "net/shared_waits.h"
#include "session/session.h"

namespace korva {

class NetworkSteps final : public SessionSteps {
 public:
  // What a machine is told of the rounds besides their lines, each when given.
  struct Lines {
    // A line about each round's play on this machine.
    std::function<void(const std::string&)> stats;
    // The line of a round the game breaks off inside (the host gone, a desync...), as a replay
    // of the recording prints it; those played out are told by the session's round lines.
    std::function<void(const std::string&)> stopped;
  };

  // The machine's recorder, when it has one, is told each round's keys as they are agreed.
  NetworkSteps(SessionOnMachine& machine, SharedWaits& waits, const TitleStatus& title,
               Lines lines);

  SessionStepResult showTitle(Game& game) override;
  SessionStepResult loadDigitGlyphs(Game& game) override;
  SessionStepResult playRound(Game& game) override;
  SessionStepResult flashArena(Game& game) override;
  SessionStepResult showRoundReport(Game& game) override;

  // Whether the title is still up: the game has not got past it.
  bool inTitle() const { return inTitle_; }
  // Whether this machine is behind the session it follows: the round it heads for should have
  // begun here already. It then plays at full speed until it is not.
  bool behind() const;

 private:
  SessionOnMachine& machine_;
  SharedWaits& waits_;
  const TitleStatus& title_;
  Lines lines_;
  RollbackRound rollback_;
  // The game as it plays the rounds this machine only follows.
  Follower follower_;
  std::uint32_t round_ = 0;  // the round under way or last played
  bool inTitle_ = true;
  bool opening_ = false;  // the round under way is still in its opening

  void tellStopped(const Game& game, const StoppedRound& stopped) const;
};

}  // namespace korva
