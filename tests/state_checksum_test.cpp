// The state checksum: the published FNV-1a values, and that every part of the state it covers
// moves it.
#include "session/state_checksum.h"
#include "core/play_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "platform/fnv1a.h"

namespace korva {
namespace {

std::uint64_t fnv(std::string_view text) {
  Fnv1a64 hash;
  // The cast keeps a char with its top bit set from being passed on as a negative number.
  for (const char c : text) hash.addByte(static_cast<std::uint8_t>(c));
  return hash.value();
}

TEST(Fnv1a64, GivesThePublishedValues) {
  EXPECT_EQ(fnv(""), 0xcbf29ce484222325u);
  EXPECT_EQ(fnv("a"), 0xaf63dc4c8601ec8cu);
  EXPECT_EQ(fnv("foobar"), 0x85944171f73967e8u);
}

TEST(Fnv1a64, WordsGoInLowByteFirst) {
  Fnv1a64 words;
  words.addWord(0x0102030405060708u);
  words.addCount(-2);
  Fnv1a64 bytes;
  // The word's eight bytes come first, lowest leading, then the count as four: -2 is 0xfffffffe in
  // two's complement, so it goes in as fe, ff, ff, ff.
  for (const int b : {8, 7, 6, 5, 4, 3, 2, 1, 0xfe, 0xff, 0xff, 0xff}) {
    bytes.addByte(static_cast<std::uint8_t>(b));
  }
  EXPECT_EQ(words.value(), bytes.value());
}

struct State : PlayState {
  State() {
    display.frame.setMode(DisplayMode::Graphics640x480);
    generator = RandomGenerator{5};
  }
  Framebuffer& frame = display.frame;
};

TEST(StateChecksum, EveryPartOfTheStateMovesIt) {
  struct Change {
    const char* what;
    std::function<void(State&)> apply;
  };
  // Each entry has to give its field a value that a fresh State does not hold, or the checksum
  // would rightly stay the same. A new part of the checksummed state needs its own entry here.
  const Change changes[] = {
      {"the mode", [](State& s) { s.frame.setMode(DisplayMode::Graphics320x200); }},
      {"the first pixel", [](State& s) { s.frame.setPixel(0, 0, 1); }},
      {"the last pixel", [](State& s) { s.frame.setPixel(639, 479, 15); }},
      {"a pixel's other half of its byte", [](State& s) { s.frame.setPixel(1, 0, 1); }},
      {"a palette entry", [](State& s) { s.frame.setPaletteEntry(9, 63); }},
      {"a rider's x", [](State& s) { s.round.riders[2].x = 1; }},
      {"a rider's y", [](State& s) { s.round.riders[3].y = 1; }},
      {"a rider's heading", [](State& s) { s.round.riders[4].heading = Heading::Left; }},
      {"a rider's fade", [](State& s) { s.round.riders[1].fadeCount = 2; }},
      {"a rider's steering", [](State& s) { s.round.riders[1].computerSteered = false; }},
      {"the eliminations", [](State& s) { s.round.eliminatedCount = 1; }},
      {"a score", [](State& s) { s.session.score[4] = 1; }},
      {"a win", [](State& s) { s.session.wins[1] = 1; }},
      {"the tally", [](State& s) { s.session.deathTally.at(2, 5) = 1; }},
      {"the winner", [](State& s) { s.session.roundWinner = 3; }},
      {"the generator", [](State& s) { s.generator.next(); }},
  };
  const std::uint64_t unchanged = State{}.checksum();
  // Two separately built objects are compared, so a checksum that took in an address would fail.
  EXPECT_EQ(State{}.checksum(), unchanged) << "the same state, the same checksum";
  for (const Change& change : changes) {
    // Starting afresh for each change means a difference can come only from that one change, not
    // from an earlier one.
    State state;
    change.apply(state);
    EXPECT_NE(state.checksum(), unchanged) << change.what;
  }
}

TEST(StateChecksum, IsWrittenAsSixteenHexDigits) {
  EXPECT_EQ(checksumText(0x9f3a61c07d2e4b15u), "9f3a61c07d2e4b15");
  // Small values keep their leading zeros, so 1 is written as fifteen zeros and a 1.
  EXPECT_EQ(checksumText(1), "0000000000000001");
}

}  // namespace
}  // namespace korva
