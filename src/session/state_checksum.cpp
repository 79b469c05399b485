// The state checksum.
#include "session/state_checksum.h"

#include <array>

#include "platform/fnv1a.h"
#include "platform/pixel_hash.h"

namespace korva {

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
  for (int p = 1; p <= kRiderCount; ++p) {
    hash.addCount(session.score[p]);
    hash.addCount(session.wins[p]);
    for (int c = 1; c <= kDeathColourCount; ++c) hash.addCount(session.deathTally.at(p, c));
  }
  hash.addCount(session.roundWinner);
  for (const std::uint64_t word : generator.state()) hash.addWord(word);
  return hash.value();
}

std::string checksumText(std::uint64_t checksum) {
  static constexpr std::array<char, 16> kDigits{'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[checksum & 0xF];
    checksum >>= 4;
  }
  return text;
}

}  // namespace korva
