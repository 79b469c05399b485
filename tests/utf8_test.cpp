// Typed text decoded as the window system and the browser hand it over.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace korva {
namespace {

struct Utf8Case {
  std::string_view name;
  std::string_view text;
  std::vector<char32_t> characters;
};

TEST(DecodeUtf8, WellFormedTextGivesItsCharactersAndEachBadByteOneUnusable) {
  const std::vector<Utf8Case> cases = {
      {"empty", "", {}},
      {"letters", "wA", {U'w', U'A'}},
      {"two bytes", "\xC3\xA9", {0xE9}},
      {"three bytes", "\xE2\x82\xAC", {0x20AC}},
      {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
      {"a lone continuation byte", "\x80", {kUnusableCharacter}},
      {"cut short at the end", "\xE2\x82", {kUnusableCharacter, kUnusableCharacter}},
      {"cut short by a letter",
       "\xC3"
       "A",
       {kUnusableCharacter, U'A'}},
      {"a byte no sequence starts with",
       "\xFF"
       "a",
       {kUnusableCharacter, U'a'}},
  };
  for (const Utf8Case& c : cases) {
    EXPECT_EQ(decodeUtf8(c.text), c.characters) << c.name;
  }
}

}  // namespace
}  // namespace korva
