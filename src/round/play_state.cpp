// Capturing, restoring and checksumming the play state.
#include "round/play_state.h"

#include "platform/fnv1a.h"
#include "platform/pixel_hash.h"

namespace korva {

// Moves the frame, round, session and generator between a live game and a PlayState, and reduces
// those four to one 64-bit number. Both checksum overloads hand their parts to stateChecksum, so a
// live game and its capture go through one list in one order. The hash depends on that order, so
// moving an add call changes the result.
void capture(const Game& game, const SeededChance& chance, PlayState& saved) {
  saved.frame = game.display.frame;
  saved.round = game.round;
  saved.session = game.session;
  saved.generator = chance.generator();
}

void restore(Game& game, SeededChance& chance, const PlayState& saved) {
  game.display.frame.restore(saved.frame);
  game.round = saved.round;
  game.session = saved.session;
  // Assigning through the returned reference replaces the live generator, so the pilot's next
  // draws repeat those that followed the capture.
  chance.generator() = saved.generator;
}

std::uint64_t stateChecksum(const Framebuffer& frame, const GameSession& session,
                            const RoundState& round, const RandomGenerator& generator) {
  Fnv1a64 hash;
  hash.addCount(static_cast<int>(frame.mode()));
  hash.addCount(frame.width());
  hash.addCount(frame.height());
  addPixelPairs(hash, frame.pixels());
  for (const PaletteColour& colour : frame.palette()) {
    hash.addByte(static_cast<std::uint8_t>(colour.red));
    hash.addByte(static_cast<std::uint8_t>(colour.green));
    hash.addByte(static_cast<std::uint8_t>(colour.blue));
  }
  for (const Rider& rider : round.riders) {
    hash.addCount(rider.x);
    hash.addCount(rider.y);
    hash.addCount(headingNumber(rider.heading));
    hash.addCount(rider.fadeCount);
    hash.addCount(rider.computerSteered ? 1 : 0);
  }
  hash.addCount(round.eliminatedCount);
  // Riders and colours count from 1. Rider 1's score, wins and whole tally row go in before
  // anything of rider 2's.
  for (int p = 1; p <= kRiderCount; ++p) {
    hash.addCount(session.score[p]);
    hash.addCount(session.wins[p]);
    for (int c = 1; c <= kDeathColourCount; ++c) hash.addCount(session.deathTally.at(p, c));
  }
  hash.addCount(session.roundWinner);
  for (const std::uint64_t word : generator.state()) hash.addWord(word);
  return hash.value();
}

std::uint64_t checksum(const PlayState& state) {
  return stateChecksum(state.frame, state.session, state.round, state.generator);
}

std::uint64_t checksum(const Game& game, const RandomGenerator& generator) {
  return stateChecksum(game.display.frame, game.session, game.round, generator);
}

}  // namespace korva
