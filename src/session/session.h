// The top-level flow: title, glyphs, mode, seed, then round, flash and report without end.
#pragma once

#include <optional>
#include <string>

#include "core/game.h"
#include "round/round.h"

namespace korva {

// How a session ended as sessions do: Escape, a replay's end or where it parted from its
// recording, a network game's end. The exit status, and what the player is told (nothing for
// Escape on one machine). The window's close, a signal and an unusable digit file are not
// endings of the session but stops of the program: they unwind as a ProgramExit.
struct SessionEnding {
  int status = 0;
  std::string message;
};

// What a step leaves the loop with: nothing, and the session goes on; or its ending.
using SessionStepResult = std::optional<SessionEnding>;
inline constexpr std::nullopt_t kSessionGoesOn = std::nullopt;

// The steps the session is made of, so a test can watch their order with recording fakes.
class SessionSteps {
 public:
  virtual ~SessionSteps() = default;
  virtual SessionStepResult showTitle(Game& game) = 0;
  virtual SessionStepResult loadDigitGlyphs(Game& game) = 0;
  virtual SessionStepResult playRound(Game& game) = 0;
  virtual SessionStepResult flashArena(Game& game) = 0;
  virtual SessionStepResult showRoundReport(Game& game) = 0;
  // The round under way from where its state stands: a replay goes on from a capture of it.
  // Steps that never go on from a capture leave it refused.
  virtual SessionStepResult continueRound(Game& game);
};

// The real game's steps. Each round takes its keys from `keys`, or from the keyboard when none
// are given.
class GameSteps final : public SessionSteps {
 public:
  explicit GameSteps(StepKeys* keys = nullptr) : keys_(keys) {}
  SessionStepResult showTitle(Game& game) override;
  SessionStepResult loadDigitGlyphs(Game& game) override;
  // Escape ends the session with status 0.
  SessionStepResult playRound(Game& game) override;
  SessionStepResult flashArena(Game& game) override;
  SessionStepResult showRoundReport(Game& game) override;
  SessionStepResult continueRound(Game& game) override;

 private:
  StepKeys* keys_;
};

// Steps that add something around another set of steps: each one not overridden is passed on.
class ForwardingSteps : public SessionSteps {
 public:
  explicit ForwardingSteps(SessionSteps& inner) : inner_(inner) {}
  SessionStepResult showTitle(Game& game) override { return inner_.showTitle(game); }
  SessionStepResult loadDigitGlyphs(Game& game) override { return inner_.loadDigitGlyphs(game); }
  SessionStepResult playRound(Game& game) override { return inner_.playRound(game); }
  SessionStepResult flashArena(Game& game) override { return inner_.flashArena(game); }
  SessionStepResult showRoundReport(Game& game) override { return inner_.showRoundReport(game); }
  SessionStepResult continueRound(Game& game) override { return inner_.continueRound(game); }

 protected:
  SessionSteps& inner() { return inner_; }

 private:
  SessionSteps& inner_;
};

// The title, the digit glyphs, then round, flash and report until a step ends the session.
// A stop of the program (a bad glyph file, a closed window, a signal) is thrown through.
SessionEnding runSession(Game& game, SessionSteps& steps);
SessionEnding runSession(Game& game);
// The same session from a round under way, as a capture of its state left it (the round's
// colours and all): the round goes on, then flash and report, and the rounds after as ever.
SessionEnding continueSession(Game& game, SessionSteps& steps);

// Whitens the arena, fades it through the greys and blacks it out; palette entry 5 ends white.
void flashArena(Game& game);

}  // namespace korva
