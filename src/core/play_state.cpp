// Capturing, restoring and checksumming the play state.
#include "core/play_state.h"

#include "platform/fnv1a.h"
#include "platform/pixel_hash.h"

namespace korva {

void PlayState::capture(PlayState& saved) const {
  saved.display.frame = display.frame;
  saved.round = round;
  saved.session = session;
  saved.generator = generator;
}

void PlayState::restore(const PlayState& saved) {
  display.frame.restore(saved.display.frame);
  round = saved.round;
  session = saved.session;
  generator = saved.generator;
}

// Each record is taken apart whole, so that a field added to one does not compile here until it
// is hashed or said why not (and the play state's test names it among the parts).
std::uint64_t PlayState::checksum() const {
  const Framebuffer& frame = display.frame;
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
  const auto& [riders, eliminatedCount, steps, steeredBy, readoutsShown] = round;
  // Left out as said beside checksum(): known to whoever compares, or following from what is in.
  static_cast<void>(steps);
  static_cast<void>(steeredBy);
  static_cast<void>(readoutsShown);
  for (const Rider& rider : riders) {
    const auto& [x, y, heading, fadeCount, computerSteered] = rider;
    hash.addCount(x);
    hash.addCount(y);
    hash.addCount(headingNumber(heading));
    hash.addCount(fadeCount);
    hash.addCount(computerSteered ? 1 : 0);
  }
  hash.addCount(eliminatedCount);
  const auto& [score, wins, deathTally, roundWinner] = session;
  for (int p = 1; p <= kRiderCount; ++p) {
    hash.addCount(score[p]);
    hash.addCount(wins[p]);
    for (int c = 1; c <= kDeathColourCount; ++c) hash.addCount(deathTally.at(p, c));
  }
  hash.addCount(roundWinner);
  for (const std::uint64_t word : generator.state()) hash.addWord(word);
  return hash.value();
}

}  // namespace korva
