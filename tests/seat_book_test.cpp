// The host's book of places: a token is good for one coming back, the place of a machine that
// went is kept for it a minute and for nobody else, and a token that was never handed out,
// was spent already or lapsed tells the host which it is.
#include "net/seat_book.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace korva {
namespace {

using namespace std::chrono_literals;

// Tokens numbered 1, 2, 3... in their first byte, so a test knows each.
SeatBook::TokenSource numbered() {
  return [next = std::uint8_t{0}]() mutable {
    SeatToken token;
    token.bytes[0] = ++next;
    return token;
  };
}

const Connection kFirst{0, 1};
const Connection kSecond{1, 1};  // the same number on another transport: another connection
const Instant kStart = Instant{} + 100s;

TEST(SeatBook, ATokenComesBackOnceWithWhatItsMachineHad) {
  struct Case {
    const char* name;
    int machine;     // the place the machine had, 0: it only waited
    bool goes;       // its connection went before the token came back
    Duration after;  // since it went
    SeatBook::Claim::Kind kind;
    int claimed;  // the machine the claim names
  };
  const Case cases[] = {
      {"still connected", 3, false, 0s, SeatBook::Claim::Kind::Held, 3},
      {"just gone", 3, true, 0s, SeatBook::Claim::Kind::Kept, 3},
      {"gone a minute", 3, true, kPlaceKept, SeatBook::Claim::Kind::Kept, 3},
      {"gone longer", 3, true, kPlaceKept + 1ms, SeatBook::Claim::Kind::Lapsed, 0},
      {"one that only waited, gone", 0, true, 1s, SeatBook::Claim::Kind::Lapsed, 0},
      {"one that only waited, still here", 0, false, 0s, SeatBook::Claim::Kind::Held, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeatBook book(numbered());
    const SeatToken token = book.let(kFirst, c.machine);
    EXPECT_FALSE(token.empty());
    if (c.goes) book.went(kFirst, kStart);
    const SeatBook::Claim claim = book.claim(token, kStart + c.after);
    EXPECT_EQ(claim.kind, c.kind);
    EXPECT_EQ(claim.machine, c.claimed);
    if (c.kind == SeatBook::Claim::Kind::Held) {
      EXPECT_EQ(claim.holder, kFirst);
    }
    // Spent: given again, it is nobody's.
    EXPECT_EQ(book.claim(token, kStart + c.after).kind, SeatBook::Claim::Kind::Unknown);
  }
}

TEST(SeatBook, OnlyTokensHandedOutAreKnown) {
  SeatBook book(numbered());
  const SeatToken mine = book.let(kFirst, 2);
  SeatToken other = mine;
  other.bytes[15] ^= 1;
  EXPECT_EQ(book.claim(other, kStart).kind, SeatBook::Claim::Kind::Unknown);
  EXPECT_EQ(book.claim(SeatToken{}, kStart).kind, SeatBook::Claim::Kind::Unknown);
  // Another book's tokens, however alike they are made, are not this one's.
  SeatBook another(numbered());
  another.let(kFirst, 2);
  const SeatToken second = another.let(kSecond, 3);
  EXPECT_EQ(book.claim(second, kStart).kind, SeatBook::Claim::Kind::Unknown);
  EXPECT_EQ(book.claim(mine, kStart).kind, SeatBook::Claim::Kind::Held);
}

TEST(SeatBook, APlaceIsKeptAMinuteAndForTheMachineThatComesBackToIt) {
  SeatBook book(numbered());
  book.let(kFirst, 2);
  const SeatToken third = book.let(kSecond, 3);
  EXPECT_EQ(book.kept(kStart).count(), 0) << "places played in are not kept but held";
  book.went(kSecond, kStart);
  const auto kept = [&](Instant at) {
    std::set<int> numbers;
    const MachineSet set = book.kept(at);
    for (int m = 1; m <= kMostMachines; ++m) {
      if (set.has(m)) numbers.insert(m);
    }
    return numbers;
  };
  EXPECT_EQ(kept(kStart + 30s), (std::set<int>{3}));
  EXPECT_EQ(kept(kStart + kPlaceKept + 1s), (std::set<int>{}));
  // Back within the minute on a new connection: the number stays kept for it while it waits,
  // for as long as it waits, and is its own.
  const Connection back{0, 7};
  ASSERT_EQ(book.claim(third, kStart + 50s).kind, SeatBook::Claim::Kind::Kept);
  book.let(back, 0, 3);
  EXPECT_EQ(book.keptFor(back), 3);
  EXPECT_EQ(kept(kStart + 10min), (std::set<int>{3}));
  book.seat(back, 3);
  EXPECT_EQ(book.keptFor(back), 0);
  EXPECT_EQ(kept(kStart + 10min), (std::set<int>{}));
}

TEST(SeatBook, FreshTokensAreNeverNoneAndNeverAlike) {
  std::set<std::array<std::uint8_t, kSeatTokenBytes>> seen;
  for (int i = 0; i < 1000; ++i) {
    const SeatToken token = newSeatToken();
    EXPECT_FALSE(token.empty());
    EXPECT_TRUE(seen.insert(token.bytes).second);
  }
  // A source that gives an empty token is asked again.
  int asked = 0;
  SeatBook book([&asked] {
    SeatToken token;
    if (++asked > 2) token.bytes[3] = 9;
    return token;
  });
  EXPECT_FALSE(book.let(kFirst, 2).empty());
  EXPECT_EQ(asked, 3);
}

TEST(SeatBook, TokensAreTheSameOnlyByteForByte) {
  SeatToken a;
  a.bytes.fill(0x5A);
  for (std::size_t at = 0; at < kSeatTokenBytes; ++at) {
    SeatToken b = a;
    EXPECT_TRUE(sameToken(a, b));
    b.bytes[at] ^= 0x80;
    EXPECT_FALSE(sameToken(a, b)) << "byte " << at;
  }
}

}  // namespace
}  // namespace korva
