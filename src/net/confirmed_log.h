// The session as every machine has confirmed it, from its start: how the title ended, each
// round's start and machines, how far every machine's keys are known in each round with the
// inputs of the steps that had any, and the waits that are over. Whoever learns it writes it
// (the host from its own rounds, a watcher from the host's messages, a session server from its
// machines' keys); a follower plays the session from it without ever rolling back, since
// nothing it holds can change.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "net/step_inputs.h"
#include "net/wire.h"
#include "platform/clock.h"

namespace korva {

class ConfirmedLog {
 public:
  struct Round {
    Start start;       // its number, its first step's moment on the host's clock, its machines
    long through = 0;  // every machine's inputs are known for the steps before this one
    // The steps before `through` that had a key or a leaving, in step order; every other step
    // had none.
    std::vector<std::pair<long, StepInputs>> marked;
  };

  // The title is over, once: false when it was already.
  bool endTitle(const TitleOver& title);
  const std::optional<TitleOver>& title() const { return title_; }

  // The round after the latest begins: false for any other round, or before the title's end.
  bool startRound(const Start& start);
  std::uint32_t latestRound() const { return static_cast<std::uint32_t>(rounds_.size()); }
  // The round begun with that number, or none.
  const Round* round(std::uint32_t number) const;

  // The next step of round `number` (its `through`) is confirmed with these inputs. False when
  // the round is not begun, or `step` is not the next.
  bool confirm(std::uint32_t number, long step, const StepInputs& inputs);
  // The steps of round `number` before `through` are confirmed, and had no inputs but those
  // confirmed already. False when the round is not begun; steps known already are passed over.
  bool confirmThrough(std::uint32_t number, long through);
  // The inputs of a confirmed step of a begun round: none at all for a step that had none.
  StepInputs inputsAt(std::uint32_t number, long step) const;

  // Wait `wait` is over (0 the title, r the report after round r), and every one before it.
  void endWait(std::uint32_t wait);
  bool waitOver(std::uint32_t wait) const {
    return static_cast<std::int64_t>(wait) <= waitsOverThrough_;
  }
  std::int64_t waitsOverThrough() const { return waitsOverThrough_; }

 private:
  Round* begun(std::uint32_t number);

  std::optional<TitleOver> title_;
  std::vector<Round> rounds_;
  std::int64_t waitsOverThrough_ = -1;
};

}  // namespace korva
