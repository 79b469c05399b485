// What players read of a machine turned away: the reason, and for another version of the game
// or of its network protocol, the versions of both machines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/wire.h"

namespace korva {

// The versions a machine runs; an empty game version is one the machine did not say.
struct MachineVersions {
  std::uint16_t protocol = kProtocolVersion;
  std::string_view game;
};

// Told by one machine of the other ("it") and of itself ("this machine"): "it speaks network
// protocol version 2 and runs game version 1.2.0; this machine speaks network protocol version 1
// and runs game version 1.1.0".
std::string versionsText(const MachineVersions& theirs, const MachineVersions& ours);

// Why a machine was turned away, as the machine that tells it sees it: `theirs` are the other
// machine's versions, `ours` its own, and `limit` the figure of the limit it met.
std::string refusalText(RefusalReason reason, const MachineVersions& theirs,
                        const MachineVersions& ours, std::uint32_t limit = 0);

}  // namespace korva
