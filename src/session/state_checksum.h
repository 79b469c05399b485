// The state checksum as text, as the recordings and the round lines write it. The checksum
// itself is the play state's (core/play_state.h).
#pragma once

#include <cstdint>
#include <string>

namespace korva {

// Sixteen lower-case hex digits.
std::string checksumText(std::uint64_t checksum);

}  // namespace korva
