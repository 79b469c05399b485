// The limits a session keeps to, shared by everything that reads one from outside the program
// (a recording, a network message): each is said here once, in one type.
#pragma once

namespace korva {

// No round can last longer: a rider never visits a grid point twice, and the arena has fewer.
inline constexpr long kMostRoundSteps = 200000;
// No session is longer, recorded or played over the network.
inline constexpr long kMostSessionRounds = 1000000;
// One machine a player at most, so never more than four; each adds at most one key a step.
inline constexpr int kMostMachines = 4;

}  // namespace korva
