// The game's messages on a WebSocket as the host and a joining page both frame them: the
// channel's byte first, the message's bytes as they are, and what no machine sends refused.
#include "platform/websocket_framing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korva {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct FramingCase {
  std::string name;
  NetworkChannel channel;
  Bytes message;
  Bytes framed;  // as it goes on the wire
};

class FramingTest : public testing::TestWithParam<FramingCase> {};

TEST_P(FramingTest, PutsTheChannelsByteFirstAndTakesItOffAgain) {
  const FramingCase& c = GetParam();
  EXPECT_EQ(framedMessage(c.channel, c.message), c.framed);
  const auto unframed = unframedMessage(c.framed);
  ASSERT_TRUE(unframed.has_value());
  EXPECT_EQ(unframed->channel, c.channel);
  EXPECT_EQ(Bytes(unframed->bytes.begin(), unframed->bytes.end()), c.message);
  // The message is read where it lies, behind its byte.
  EXPECT_EQ(unframed->bytes.data(), c.framed.data() + 1);
}

Bytes largest(std::uint8_t first) {
  Bytes bytes(1 + kLargestDatagram, 0xA5);
  bytes[0] = first;
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FramingTest,
    testing::Values(FramingCase{"Control", NetworkChannel::Control, {7, 0, 255}, {0, 7, 0, 255}},
                    FramingCase{"Inputs", NetworkChannel::Inputs, {1, 2}, {1, 1, 2}},
                    FramingCase{"EmptyControl", NetworkChannel::Control, {}, {0}},
                    FramingCase{"EmptyInputs", NetworkChannel::Inputs, {}, {1}},
                    FramingCase{"LargestInputs", NetworkChannel::Inputs,
                                Bytes(kLargestDatagram, 0xA5), largest(1)}),
    [](const testing::TestParamInfo<FramingCase>& param) { return param.param.name; });

TEST(Framing, RefusesWhatNamesNoChannel) {
  const std::vector<Bytes> refused = {{}, {2}, {2, 0, 1}, {255, 1}, {0x80}};
  for (const Bytes& framed : refused) {
    EXPECT_FALSE(unframedMessage(framed).has_value())
        << "first byte " << (framed.empty() ? -1 : int{framed[0]});
  }
  EXPECT_EQ(kLargestFramedMessage, largest(0).size());
}

TEST(Framing, MachinesOpenThePlayPath) {
  EXPECT_EQ(kMachinePath, "/play");
}

}  // namespace
}  // namespace korva
