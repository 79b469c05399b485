// One number for the whole state a round plays on: what a recording and the machines of a
// network session compare to know they saw the same game.
#pragma once

#include <cstdint>
#include <string>

#include "core/game_state.h"
#include "platform/framebuffer.h"
#include "platform/random_generator.h"

namespace korva {

// FNV-1a 64 over the mode and every pixel (two to a byte), the palette, the riders and the
// round's count, the session's scores, wins, tally and winner, and the generator's state, in
// that order.
std::uint64_t stateChecksum(const Framebuffer& frame, const GameSession& session,
                            const RoundState& round, const RandomGenerator& generator);

// Sixteen lower-case hex digits.
std::string checksumText(std::uint64_t checksum);

}  // namespace korva
