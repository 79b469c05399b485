// The channel byte in front of each game message on a WebSocket.
#include "platform/websocket_framing.h"

namespace korva {
namespace {

constexpr std::uint8_t kControlByte = 0;
constexpr std::uint8_t kInputsByte = 1;

}  // namespace

std::vector<std::uint8_t> framedMessage(NetworkChannel channel,
                                        std::span<const std::uint8_t> message) {
  std::vector<std::uint8_t> framed;
  framed.reserve(1 + message.size());
  framed.push_back(channel == NetworkChannel::Control ? kControlByte : kInputsByte);
  framed.insert(framed.end(), message.begin(), message.end());
  return framed;
}

std::optional<UnframedMessage> unframedMessage(std::span<const std::uint8_t> framed) {
  if (framed.empty() || (framed[0] != kControlByte && framed[0] != kInputsByte)) {
    return std::nullopt;
  }
  return UnframedMessage{
      framed[0] == kControlByte ? NetworkChannel::Control : NetworkChannel::Inputs,
      framed.subspan(1)};
}

}  // namespace korva
