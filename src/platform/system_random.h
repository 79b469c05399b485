// Random bits from the operating system's own source, for what must not be guessed (a network
// session's code), never for the game's play, which runs on its seeded generator.
#pragma once

#include <cstdint>

namespace korva {

// Throws std::runtime_error when the system has no random source to give.
std::uint64_t systemRandomWord();

}  // namespace korva
