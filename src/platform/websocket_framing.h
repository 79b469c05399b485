// The game's messages on a WebSocket, as the host's web side and a joining page both speak
// them: a machine opens the path /play, and each binary message is one game message after one
// byte naming its channel (0 the sure one, 1 the fast one).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/network.h"

namespace korva {

// The path a machine's WebSocket opens on the host; no file of the page is served under it.
inline constexpr std::string_view kMachinePath = "/play";

// The largest WebSocket message a game message makes.
inline constexpr std::size_t kLargestFramedMessage = 1 + kLargestDatagram;

// `message` behind the byte of `channel`.
std::vector<std::uint8_t> framedMessage(NetworkChannel channel,
                                        std::span<const std::uint8_t> message);

struct UnframedMessage {
  NetworkChannel channel = NetworkChannel::Control;
  std::span<const std::uint8_t> bytes;  // within the framed message
};

// The channel and the game message of a binary WebSocket message; none when its first byte
// names no channel (or it has none), which no machine of the game sends.
std::optional<UnframedMessage> unframedMessage(std::span<const std::uint8_t> framed);

}  // namespace korva
