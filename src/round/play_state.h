// The state a round plays on, as one thing: everything a step reads and writes, so what a
// rollback saves and takes back and what machines and recordings compare are the same list.
#pragma once

#include <cstdint>

#include "core/game.h"
#include "core/game_state.h"
#include "platform/chance.h"
#include "platform/framebuffer.h"
#include "platform/random_generator.h"

namespace korva {

// The picture (its mode, pixels and palette), the round's riders and who steers them, the
// session's tallies, and the computer pilot's generator. The digit glyphs, the sound and the
// clock are read by a step but never changed by one, so they are not part of it.
struct PlayState {
  Framebuffer frame;
  RoundState round;
  GameSession session;
  RandomGenerator generator;
};

// Copies the live state of `game`, whose pilot draws from `chance`, into `saved`. Reuses the
// room `saved` already has, so saving every step costs no allocation.
void capture(const Game& game, const SeededChance& chance, PlayState& saved);
// Puts a captured state back into the live game: the next step plays as it did after capture.
void restore(Game& game, SeededChance& chance, const PlayState& saved);

// FNV-1a 64 over the mode and every pixel (two to a byte), the palette, the riders and the
// round's count, the session's scores, wins, tally and winner, and the generator's state, in
// that order. Every recording ever written holds these values, so the list never changes.
//
// Left out, and soundly so: the steps played, which whoever compares knows already (a check is
// taken after a step it names); and who steers each rider, which follows from the keys alone
// (each machine's last steering key per rider, all machines playing the same keys) and changes
// the rest of the state only when a machine leaves, and then through the riders' steering,
// which is covered.
std::uint64_t stateChecksum(const Framebuffer& frame, const GameSession& session,
                            const RoundState& round, const RandomGenerator& generator);
std::uint64_t checksum(const PlayState& state);
// The live state's: the same value as the checksum of a capture of it.
std::uint64_t checksum(const Game& game, const RandomGenerator& generator);

}  // namespace korva
