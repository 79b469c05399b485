// The play state: each part of it changed in turn, restore brings every part back, and the
// checksum notices each part it covers. A part capture leaves out fails here by its name.
#include "round/play_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <vector>

#include "core/colour_table.h"
#include "net/random_keys.h"
#include "platform/display.h"
#include "platform/headless/immediate_presentation.h"
#include "platform/headless/virtual_clock.h"
#include "platform/silent_tones.h"
#include "round/round.h"
#include "support/round_fixtures.h"

namespace korva {
namespace {

std::string_view steeringKey(long n) {
  return SteeringKeyTable[static_cast<std::size_t>(n) % SteeringKeyTable.size()].text;
}

// A round some way in: riders steered by three machines, scores and a tally under way, a
// picture with readouts on it.
struct RoundUnderWay {
  RoundUnderWay() {
    display.setMode(DisplayMode::Graphics640x480);
    applyColourTable(display.frame);
    chance.seedFromClock();
    game.digits = decodeDigitGlyphs(round_test::distinctGlyphs());
    game.session.score[2] = 40;
    game.session.wins[3] = 1;
    game.session.deathTally.at(1, 5) = 2;
    setUpRound(game);
    for (long step = 0; step < 120; ++step) {
      std::vector<MachineKey> typed;
      if (step % 9 == 0) typed.push_back({1, steeringKey(step / 9)});
      if (step % 13 == 0) typed.push_back({3, steeringKey(step / 13 + 5)});
      playStep(game, std::span<const MachineKey>{typed});
    }
  }

  Display display;
  IdleKeys keys;
  SilentTones tones;
  SeededChance chance{77};
  VirtualClock clock;
  ImmediatePresentation presentation;
  Game game{display, keys, tones, chance, clock, presentation};
};

// The live state, copied part by part by hand rather than through capture, so that what capture
// misses cannot hide in the comparison.
struct Parts {
  DisplayMode mode;
  std::vector<std::uint8_t> pixels;
  Palette palette;
  RoundState round;
  GameSession session;
  RandomGenerator generator;
  explicit Parts(const RoundUnderWay& t)
      : mode(t.display.frame.mode()),
        pixels(t.display.frame.pixels().begin(), t.display.frame.pixels().end()),
        palette(t.display.frame.palette()),
        round(t.game.round),
        session(t.game.session),
        generator(t.chance.generator()) {}
  friend bool operator==(const Parts& a, const Parts& b) {
    return a.mode == b.mode && a.pixels == b.pixels && a.palette == b.palette &&
           a.round == b.round && a.session == b.session &&
           a.generator.state() == b.generator.state();
  }
};

struct PartChange {
  const char* name;
  std::function<void(RoundUnderWay&)> change;
  bool hashed;
};
void PrintTo(const PartChange& change, std::ostream* out) {
  *out << change.name;
}

const PartChange kParts[] = {
    {"TheMode", [](RoundUnderWay& t) { t.display.frame.setMode(DisplayMode::Graphics320x200); },
     true},
    {"APixel", [](RoundUnderWay& t) { t.display.frame.setPixel(5, 470, 1); }, true},
    {"APaletteEntry", [](RoundUnderWay& t) { t.display.frame.setPaletteEntry(9, 0x3F003F); }, true},
    {"ARidersPlace", [](RoundUnderWay& t) { t.game.round.riders[2].x += 1; }, true},
    {"ARidersHeading",
     [](RoundUnderWay& t) {
       Rider& rider = t.game.round.riders[3];
       rider.heading = rider.heading == Heading::Up ? Heading::Down : Heading::Up;
     },
     true},
    {"ARidersFade", [](RoundUnderWay& t) { t.game.round.riders[4].fadeCount += 1; }, true},
    {"ARidersSteering",
     [](RoundUnderWay& t) {
       Rider& rider = t.game.round.riders[1];
       rider.computerSteered = !rider.computerSteered;
     },
     true},
    {"TheEliminations", [](RoundUnderWay& t) { t.game.round.eliminatedCount += 1; }, true},
    // The steps played are known to whoever compares a checksum: it is taken after a named step.
    {"TheStepsPlayed", [](RoundUnderWay& t) { t.game.round.steps += 1; }, false},
    // Follows from the keys, which the machines and recordings agree on; see play_state.h.
    {"WhoSteersEachRider", [](RoundUnderWay& t) { t.game.round.steeredBy[4] = 2; }, false},
    {"AScore", [](RoundUnderWay& t) { t.game.session.score[1] += 5; }, true},
    {"AWin", [](RoundUnderWay& t) { t.game.session.wins[4] += 1; }, true},
    {"TheTally", [](RoundUnderWay& t) { t.game.session.deathTally.at(3, 2) += 1; }, true},
    {"TheRoundWinner", [](RoundUnderWay& t) { t.game.session.roundWinner = 2; }, true},
    {"TheGenerator", [](RoundUnderWay& t) { t.chance.randomUnit(); }, true},
};

class PlayStatePart : public ::testing::TestWithParam<PartChange> {};

TEST_P(PlayStatePart, ComesBackWithRestoreAndMovesTheChecksumIfCovered) {
  RoundUnderWay table;
  const Parts before(table);
  const std::uint64_t checksumBefore = checksum(table.game, table.chance.generator());
  PlayState saved;
  capture(table.game, table.chance, saved);
  ASSERT_EQ(checksum(saved), checksumBefore) << "a capture hashes as the live state it copies";

  GetParam().change(table);
  ASSERT_FALSE(Parts(table) == before) << "the change must change the state";
  const std::uint64_t checksumChanged = checksum(table.game, table.chance.generator());
  if (GetParam().hashed) {
    EXPECT_NE(checksumChanged, checksumBefore) << "the checksum misses this part";
  } else {
    EXPECT_EQ(checksumChanged, checksumBefore) << "recorded checksums would no longer match";
  }

  restore(table.game, table.chance, saved);
  EXPECT_TRUE(Parts(table) == before) << "restore did not bring this part back";
  EXPECT_EQ(checksum(table.game, table.chance.generator()), checksumBefore);
}

INSTANTIATE_TEST_SUITE_P(EachPart, PlayStatePart, ::testing::ValuesIn(kParts),
                         [](const auto& part) { return std::string(part.param.name); });

// The machine of each steering key is noted, and a machine that leaves hands back exactly the
// riders its keys steered last.
TEST(PlayState, AMachineLeavingHandsBackTheRidersItSteeredLast) {
  RoundUnderWay table;
  RoundState& round = table.game.round;
  const std::vector<MachineKey> keys{{1, "w"}, {2, "i"}, {2, std::string_view{"\0H", 2}}};
  playStep(table.game, std::span<const MachineKey>{keys});
  const std::vector<MachineKey> taken{{1, std::string_view{"\0M", 2}}};
  playStep(table.game, std::span<const MachineKey>{taken});  // rider 3 is machine 1's now
  EXPECT_EQ(round.steeredBy[1], 1);
  EXPECT_EQ(round.steeredBy[2], 2);
  EXPECT_EQ(round.steeredBy[3], 1);

  ASSERT_FALSE(round.riders[2].computerSteered);
  RiderTable<bool> onlyRider2{};
  onlyRider2[2] = true;
  EXPECT_EQ(returnToPilotFrom(round, 2), onlyRider2);
  EXPECT_TRUE(round.riders[2].computerSteered);
  EXPECT_FALSE(round.riders[3].computerSteered) << "machine 1 steers rider 3 now";
  EXPECT_EQ(round.steeredBy[2], kNoMachine);
  EXPECT_EQ(returnToPilotFrom(round, 2), RiderTable<bool>{}) << "a machine leaves once";
}

}  // namespace
}  // namespace korva
