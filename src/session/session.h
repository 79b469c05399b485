// The top-level flow: title, glyphs, mode, seed, then round, flash and report without end.
#pragma once

#include "core/game.h"
#include "round/round.h"

namespace korva {

// The steps the session is made of, so a test can watch their order with recording fakes.
class SessionSteps {
 public:
  virtual ~SessionSteps() = default;
  virtual void showTitle(Game& game) = 0;
  virtual void loadDigitGlyphs(Game& game) = 0;
  virtual void playRound(Game& game) = 0;
  virtual void flashArena(Game& game) = 0;
  virtual void showRoundReport(Game& game) = 0;
};

// The real game's steps. Each round takes its keys from `keys`, or from the keyboard when none
// are given.
class GameSteps final : public SessionSteps {
 public:
  explicit GameSteps(StepKeys* keys = nullptr) : keys_(keys) {}
  void showTitle(Game& game) override;
  void loadDigitGlyphs(Game& game) override;
  void playRound(Game& game) override;
  void flashArena(Game& game) override;
  void showRoundReport(Game& game) override;

 private:
  StepKeys* keys_;
};

// Steps that add something around another set of steps: each one not overridden is passed on.
class ForwardingSteps : public SessionSteps {
 public:
  explicit ForwardingSteps(SessionSteps& inner) : inner_(inner) {}
  void showTitle(Game& game) override { inner_.showTitle(game); }
  void loadDigitGlyphs(Game& game) override { inner_.loadDigitGlyphs(game); }
  void playRound(Game& game) override { inner_.playRound(game); }
  void flashArena(Game& game) override { inner_.flashArena(game); }
  void showRoundReport(Game& game) override { inner_.showRoundReport(game); }

 protected:
  SessionSteps& inner() { return inner_; }

 private:
  SessionSteps& inner_;
};

// Never returns: the program ends by a ProgramExit thrown from inside a round (Escape) or from
// a stop (a bad glyph file, a closed window).
[[noreturn]] void runSession(Game& game, SessionSteps& steps);
[[noreturn]] void runSession(Game& game);

// Whitens the arena, fades it through the greys and blacks it out; palette entry 5 ends white.
void flashArena(Game& game);

}  // namespace korva
