// base64url: the standard's own examples both ways, every byte value through it, and the
// spellings it refuses.
#include "platform/base64url.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korva {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

struct Example {
  std::string_view bytes;
  std::string_view text;
};

// RFC 4648's test vectors, without their padding.
TEST(Base64Url, WritesAndReadsTheStandardsExamples) {
  for (const Example& example :
       {Example{"", ""}, Example{"f", "Zg"}, Example{"fo", "Zm8"}, Example{"foo", "Zm9v"},
        Example{"foob", "Zm9vYg"}, Example{"fooba", "Zm9vYmE"}, Example{"foobar", "Zm9vYmFy"}}) {
    EXPECT_EQ(base64UrlText(bytesOf(example.bytes)), example.text) << example.bytes;
    const auto read = base64UrlBytes(example.text);
    ASSERT_TRUE(read.has_value()) << example.text;
    EXPECT_EQ(*read, bytesOf(example.bytes)) << example.text;
  }
}

TEST(Base64Url, UsesTheUrlSafeAlphabet) {
  const std::vector<std::uint8_t> high{0xFB, 0xFF, 0xBF};
  EXPECT_EQ(base64UrlText(high), "-_-_");
  EXPECT_EQ(base64UrlBytes("-_-_"), high);
}

TEST(Base64Url, EveryByteValueAtEveryPlaceComesBack) {
  for (std::size_t length = 0; length <= 7; ++length) {
    for (int value = 0; value < 256; ++value) {
      std::vector<std::uint8_t> bytes(length, 0x5A);
      for (std::size_t at = 0; at < length; ++at) {
        bytes[at] = static_cast<std::uint8_t>(value);
        const std::string text = base64UrlText(bytes);
        EXPECT_EQ(text.size(), (length * 4 + 2) / 3);
        EXPECT_EQ(base64UrlBytes(text), bytes) << text;
        bytes[at] = 0x5A;
      }
    }
  }
}

TEST(Base64Url, RefusesAnyOtherSpelling) {
  for (const std::string_view text : {
           "Zm9v=",       // padding
           "Zm9vY",       // a length no encoding has
           "Zm+v",        // the plain alphabet's characters
           "Zm/v",        //
           "Zm 9v",       // space
           "Zm9v\n",      // a line end
           "Zh",          // "f" with a bit set past its byte: not the encoder's spelling
           "Zm9",         // "fo" as "Zm8" with its spare bits set
           "Zm9v%41",     // a percent escape
           "\xC3\xA9Zm",  // a byte past ASCII
       }) {
    EXPECT_FALSE(base64UrlBytes(text).has_value()) << text;
  }
}

TEST(Base64Url, ACutTextGivesTheBytesItStillHoldsWhenSpareBitsAreIgnored) {
  // "foobar" cut after five and after six characters: the bits of the byte being cut are lost.
  EXPECT_FALSE(base64UrlBytes("Zm9vYm").has_value());
  EXPECT_EQ(base64UrlBytes("Zm9vYm", SpareBits::Ignored), bytesOf("foob"));
  EXPECT_EQ(base64UrlBytes("Zm9vYmF", SpareBits::Ignored), bytesOf("fooba"));
  // Everything else is refused all the same.
  EXPECT_FALSE(base64UrlBytes("Zm9vY", SpareBits::Ignored).has_value());
  EXPECT_FALSE(base64UrlBytes("Zm9v+", SpareBits::Ignored).has_value());
}

}  // namespace
}  // namespace korva
