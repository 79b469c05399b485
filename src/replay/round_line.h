// The line a headless run prints for each round, so scripts and people can compare runs.
#pragma once

#include <cstdint>
#include <string>

#include "core/game_state.h"

namespace korva {

// "round 3 steps 1582 winner 2 scores 1582 2090 1411 1377 checksum 9f3a61c07d2e4b15" for a
// round played out; the winner is "draw" when nobody survived.
std::string roundLine(long round, long steps, const GameSession& session, std::uint64_t checksum);
// The same for a round the session ended inside, "stopped" in place of the winner.
std::string stoppedRoundLine(long round, long steps, const GameSession& session,
                             std::uint64_t checksum);

}  // namespace korva
