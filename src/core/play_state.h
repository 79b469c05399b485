// The live play state, owned in one place: everything a step of a round reads and writes, so
// what a rollback saves and takes back, what machines and recordings compare and what a replay
// seeks to are one list, with its capture, restore and checksum beside it.
#pragma once

#include <cstdint>

#include "core/game_state.h"
#include "platform/display.h"
#include "platform/random_generator.h"

namespace korva {

// The picture (the display's mode, pixels and palette), the round's riders and who steers them,
// the session's tallies, and the computer pilot's generator. The digit glyphs, the sound and the
// clock are read by a step but never changed by one, so they are not part of it; nor is the
// text grid's cursor, which no step moves. A run owns one live state and opens its machine on
// its display; a capture is a state of its own that nobody draws on.
struct PlayState {
  Display display;
  RoundState round;
  GameSession session;
  RandomGenerator generator{};

  // Copies this state into `saved`, reusing the room it already has, so that saving every step
  // costs no allocation.
  void capture(PlayState& saved) const;
  // Takes a captured state back: the next step plays as it did after the capture. The picture
  // counts as changed, so a backend shows it even when it matches one shown before.
  void restore(const PlayState& saved);

  // FNV-1a 64 over the mode and every pixel (two to a byte), the palette, the riders and the
  // round's count, the session's scores, wins, tally and winner, and the generator's state, in
  // that order. Every recording ever written holds these values, so the list never changes.
  //
  // Left out, and soundly so: the steps played, which whoever compares knows already (a check
  // is taken after a step it names); and who steers each rider, which follows from the keys
  // alone (each machine's last steering key per rider, all machines playing the same keys) and
  // changes the rest of the state only when a machine leaves, and then through the riders'
  // steering, which is covered; and the score each readout last drew, which follows from the
  // steps played and the scores (nothing before a round's first step, each rider's score after
  // it: every rider moves in the first step, a rider's score grows only by its own moves and its
  // bonus, and each of those redraws its readout), and which only spares the drawing of digits
  // already there.
  std::uint64_t checksum() const;
};

}  // namespace korva
