// The play state: each part of it changed in turn, restore brings every part back, and the
// checksum notices each part it covers. A part capture leaves out fails here by its name, and a
// field added to one of the records it is made of fails here until it has a part of its own.
#include "core/play_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "core/colour_table.h"
#include "net/random_keys.h"
#include "platform/headless/immediate_presentation.h"
#include "platform/headless/virtual_clock.h"
#include "platform/silent_tones.h"
#include "round/round.h"
#include "support/field_count.h"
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
    play.display.setMode(DisplayMode::Graphics640x480);
    applyColourTable(play.display.frame);
    chance.seedFromClock();
    game.digits = decodeDigitGlyphs(round_test::distinctGlyphs());
    game.play.session.score[2] = 40;
    game.play.session.wins[3] = 1;
    game.play.session.deathTally.at(1, 5) = 2;
    setUpRound(game);
    for (long step = 0; step < 120; ++step) {
      std::vector<MachineKey> typed;
      if (step % 9 == 0) typed.push_back({1, steeringKey(step / 9)});
      if (step % 13 == 0) typed.push_back({3, steeringKey(step / 13 + 5)});
      playStep(game, std::span<const MachineKey>{typed});
    }
  }

  PlayState play;
  IdleKeys keys;
  SilentTones tones;
  SeededChance chance{play.generator, 77};
  VirtualClock clock;
  ImmediatePresentation presentation;
  Game game{play, keys, tones, chance, clock, presentation};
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
  explicit Parts(const PlayState& play)
      : mode(play.display.frame.mode()),
        pixels(play.display.frame.pixels().begin(), play.display.frame.pixels().end()),
        palette(play.display.frame.palette()),
        round(play.round),
        session(play.session),
        generator(play.generator) {}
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
    {"TheMode",
     [](RoundUnderWay& t) { t.play.display.frame.setMode(DisplayMode::Graphics320x200); }, true},
    {"APixel", [](RoundUnderWay& t) { t.play.display.frame.setPixel(5, 470, 1); }, true},
    {"APaletteEntry", [](RoundUnderWay& t) { t.play.display.frame.setPaletteEntry(9, 0x3F003F); },
     true},
    {"ARidersPlace", [](RoundUnderWay& t) { t.play.round.riders[2].x += 1; }, true},
    {"ARidersRow", [](RoundUnderWay& t) { t.play.round.riders[1].y -= 1; }, true},
    {"ARidersHeading",
     [](RoundUnderWay& t) {
       Rider& rider = t.play.round.riders[3];
       rider.heading = rider.heading == Heading::Up ? Heading::Down : Heading::Up;
     },
     true},
    {"ARidersFade", [](RoundUnderWay& t) { t.play.round.riders[4].fadeCount += 1; }, true},
    {"ARidersSteering",
     [](RoundUnderWay& t) {
       Rider& rider = t.play.round.riders[1];
       rider.computerSteered = !rider.computerSteered;
     },
     true},
    {"TheEliminations", [](RoundUnderWay& t) { t.play.round.eliminatedCount += 1; }, true},
    // The steps played are known to whoever compares a checksum: it is taken after a named step.
    {"TheStepsPlayed", [](RoundUnderWay& t) { t.play.round.steps += 1; }, false},
    // Follows from the keys, which the machines and recordings agree on; see play_state.h.
    {"WhoSteersEachRider", [](RoundUnderWay& t) { t.play.round.steeredBy[4] = 2; }, false},
    // Follows from the steps played and the scores; see play_state.h.
    {"TheReadoutsShown",
     [](RoundUnderWay& t) {
       std::optional<std::int64_t>& shown = t.play.round.readoutsShown[2];
       shown = shown.value_or(0) + 1;
     },
     false},
    {"AScore", [](RoundUnderWay& t) { t.play.session.score[1] += 5; }, true},
    {"AWin", [](RoundUnderWay& t) { t.play.session.wins[4] += 1; }, true},
    {"TheTally", [](RoundUnderWay& t) { t.play.session.deathTally.at(3, 2) += 1; }, true},
    {"TheRoundWinner", [](RoundUnderWay& t) { t.play.session.roundWinner = 2; }, true},
    {"TheGenerator", [](RoundUnderWay& t) { t.chance.randomUnit(); }, true},
};

// Every field of the records the play state is made of, each with the part above that changes
// it. Each list is held to its record's fields at compile time, so a field added to a rider, the
// round, the session or the play state itself stops this file compiling until it is named here
// with a part of its own, which then must come back with restore and move the checksum (or say
// why not): the checksum takes each record apart field by field, so it does not compile either
// until it takes the new field.
struct FieldPart {
  std::string_view field;
  std::string_view part;  // a name in kParts
};
constexpr FieldPart kRiderFields[] = {{"x", "ARidersPlace"},
                                      {"y", "ARidersRow"},
                                      {"heading", "ARidersHeading"},
                                      {"fadeCount", "ARidersFade"},
                                      {"computerSteered", "ARidersSteering"}};
static_assert(std::size(kRiderFields) == fieldCount<Rider>(),
              "a rider's field is missing here: name it with a part that changes it");
constexpr FieldPart kRoundFields[] = {{"riders", "ARidersPlace"},
                                      {"eliminatedCount", "TheEliminations"},
                                      {"steps", "TheStepsPlayed"},
                                      {"steeredBy", "WhoSteersEachRider"},
                                      {"readoutsShown", "TheReadoutsShown"}};
static_assert(std::size(kRoundFields) == fieldCount<RoundState>(),
              "a field of the round is missing here: name it with a part that changes it");
constexpr FieldPart kSessionFields[] = {{"score", "AScore"},
                                        {"wins", "AWin"},
                                        {"deathTally", "TheTally"},
                                        {"roundWinner", "TheRoundWinner"}};
static_assert(std::size(kSessionFields) == fieldCount<GameSession>(),
              "a field of the session is missing here: name it with a part that changes it");
constexpr FieldPart kPlayStateFields[] = {{"display", "APixel"},
                                          {"round", "TheEliminations"},
                                          {"session", "AScore"},
                                          {"generator", "TheGenerator"}};
static_assert(std::size(kPlayStateFields) == fieldCount<PlayState>(),
              "a part of the play state is missing here: name it with a part that changes it");

struct RecordFields {
  const char* record;
  std::span<const FieldPart> fields;
};
const RecordFields kRecords[] = {{"Rider", kRiderFields},
                                 {"RoundState", kRoundFields},
                                 {"GameSession", kSessionFields},
                                 {"PlayState", kPlayStateFields}};

// Each field is changed by a part of its own: a new field cannot ride on another's part, where
// restore and the checksum would be tested for the other field only.
TEST(PlayState, EveryFieldOfItsRecordsHasAPartOfItsOwn) {
  for (const RecordFields& record : kRecords) {
    for (const FieldPart& field : record.fields) {
      SCOPED_TRACE(testing::Message() << record.record << "::" << field.field);
      const bool named =
          std::any_of(std::begin(kParts), std::end(kParts),
                      [&](const PartChange& part) { return part.name == field.part; });
      EXPECT_TRUE(named) << "no part named " << field.part << " in kParts";
      const auto sharing =
          std::count_if(record.fields.begin(), record.fields.end(),
                        [&](const FieldPart& other) { return other.part == field.part; });
      EXPECT_EQ(sharing, 1) << field.part << " stands for another field of " << record.record;
    }
  }
}

class PlayStatePart : public ::testing::TestWithParam<PartChange> {};

TEST_P(PlayStatePart, ComesBackWithRestoreAndMovesTheChecksumIfCovered) {
  RoundUnderWay table;
  const Parts before(table.play);
  const std::uint64_t checksumBefore = table.play.checksum();
  PlayState saved;
  table.play.capture(saved);
  ASSERT_EQ(saved.checksum(), checksumBefore) << "a capture hashes as the live state it copies";
  ASSERT_TRUE(Parts(saved) == before) << "the capture holds every part";

  GetParam().change(table);
  ASSERT_FALSE(Parts(table.play) == before) << "the change must change the state";
  const std::uint64_t checksumChanged = table.play.checksum();
  if (GetParam().hashed) {
    EXPECT_NE(checksumChanged, checksumBefore) << "the checksum misses this part";
  } else {
    EXPECT_EQ(checksumChanged, checksumBefore) << "recorded checksums would no longer match";
  }

  table.play.restore(saved);
  EXPECT_TRUE(Parts(table.play) == before) << "restore did not bring this part back";
  EXPECT_EQ(table.play.checksum(), checksumBefore);
}

INSTANTIATE_TEST_SUITE_P(EachPart, PlayStatePart, ::testing::ValuesIn(kParts),
                         [](const auto& part) { return std::string(part.param.name); });

// Steps played again after a restore, as a rollback plays them, draw the same readouts as the
// first time: what the readouts last drew comes back with the picture they drew it on, even
// when the step played again is the very one that drew what restore took back.
TEST(PlayState, StepsPlayedAgainAfterARestoreShowTheScoresDrawnWhole) {
  for (const long again : {1L, 12L}) {
    SCOPED_TRACE(testing::Message() << again << " steps played again");
    RoundUnderWay table;
    PlayState saved;
    table.play.capture(saved);
    const auto playOn = [&] {
      for (long step = 0; step < again; ++step) {
        playStep(table.game, std::span<const MachineKey>{});
      }
    };
    playOn();
    const Parts first(table.play);
    table.play.restore(saved);
    playOn();
    EXPECT_TRUE(Parts(table.play) == first);
    EXPECT_EQ(round_test::readoutsDifferFromWhole(table.game), std::nullopt);
  }
}

// The machine of each steering key is noted, and a machine that leaves hands back exactly the
// riders its keys steered last.
TEST(PlayState, AMachineLeavingHandsBackTheRidersItSteeredLast) {
  RoundUnderWay table;
  RoundState& round = table.play.round;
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
