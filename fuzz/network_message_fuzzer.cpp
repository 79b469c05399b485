// Feeds any bytes to the decoder of the messages machines send each other, as a peer on the
// network could: it must answer with a message or nothing, never crash or read out of bounds;
// and a message it accepts must encode back to the very bytes it came from.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "net/wire.h"

#include "require.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korva;
  using fuzz::require;
  const std::span<const std::uint8_t> bytes{data, size};
  const auto message = decodeMessage(bytes);
  if (!message) return 0;
  // Another protocol's hello or refusal is read only as far as its game's version, so only its
  // start comes back.
  const auto* hello = std::get_if<Hello>(&*message);
  if (hello != nullptr && hello->version != kProtocolVersion) return 0;
  const auto* refusal = std::get_if<Refusal>(&*message);
  if (refusal != nullptr && refusal->hostVersion != kProtocolVersion) return 0;
  const EncodedMessage again = encodeMessage(*message);
  require(std::ranges::equal(again.view(), bytes));
  return 0;
}
