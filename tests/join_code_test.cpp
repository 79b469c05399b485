// Join codes: fresh ones from the system, written for players and read back as they type.
#include "net/join_code.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "net/wire.h"

namespace korva {
namespace {

constexpr std::uint64_t kEveryBit = (std::uint64_t{1} << kJoinCodeBits) - 1;

TEST(JoinCode, FreshCodesUseTheirBitsAndDiffer) {
  std::set<std::uint64_t> seen;
  std::uint64_t bitsSeen = 0;
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t code = newJoinCode();
    EXPECT_EQ(code & ~kEveryBit, 0u);
    bitsSeen |= code;
    seen.insert(code);
  }
  // 64 codes of 50 random bits: a repeat, or a bit never set, would mean the bits are not random.
  EXPECT_EQ(seen.size(), 64u);
  EXPECT_EQ(bitsSeen, kEveryBit);
}

TEST(JoinCode, TextReadsBackAsTheSameCode) {
  for (const std::uint64_t code : {std::uint64_t{0}, std::uint64_t{1},
                                   std::uint64_t{0x2345'6789'ABCD}, kEveryBit, newJoinCode()}) {
    const std::string text = joinCodeText(code);
    EXPECT_EQ(text.size(), 11u) << text;
    EXPECT_EQ(text[5], '-') << text;
    EXPECT_EQ(parseJoinCode(text), code) << text;
  }
}

struct Typed {
  std::string text;
  std::optional<std::uint64_t> code;
};

TEST(JoinCode, ReadsCodesAsPlayersTypeThemAndNothingElse) {
  const std::vector<Typed> cases = {
      {"00000-00010", 32},
      {"0000000010", 32},
      {"00000-0001a", 42},
      {"ooooo-ooo1l", 33},
      {"00000-000I0", 32},
      {"ZZZZZ-ZZZZZ", kEveryBit},
      {"", std::nullopt},
      {"00000-0000", std::nullopt},
      {"00000-000000", std::nullopt},
      {"0000-000000", std::nullopt},
      {"00000--00000", std::nullopt},
      {"00000 00000", std::nullopt},
      {"00000-0000U", std::nullopt},
      {"-0000000000", std::nullopt},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(parseJoinCode(text), code) << text;
}

}  // namespace
}  // namespace korva
