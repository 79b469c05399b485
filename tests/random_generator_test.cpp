// The game's generator against the published outputs of its two algorithms, and its numbers
// as the pilot draws them.
#include "platform/random_generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/chance.h"

namespace korva {
namespace {

// The well-known first outputs of xoshiro256** from the state {1, 2, 3, 4}.
TEST(RandomGenerator, XoshiroStarStarGivesItsPublishedOutputs) {
  // With the second word 2, the first output is 2 * 5 = 10, rotated left by 7 to 1280, times 9:
  // 11520. The state step then makes that second word 2 ^ (3 ^ 1) = 0, which is why the next
  // output is 0.
  RandomGenerator generator = RandomGenerator::withState({1, 2, 3, 4});
  const std::vector<std::uint64_t> expected = {
      11520u, 0u, 1509978240u, 1215971899390074240u, 1216172134540287360u, 607988272756665600u};
  for (const std::uint64_t want : expected) EXPECT_EQ(generator.next(), want);
}

// The state words are SplitMix64's outputs from the seed; for seed 0 they are the published
// first four.
TEST(RandomGenerator, SeedingFillsTheStateWithSplitMix64) {
  const RandomGenerator generator(0);
  const RandomGenerator::State expected = {0xE220A8397B1DCDAFu, 0x6E789E6AA1B965F4u,
                                           0x06C45D188009454Fu, 0xF88BB8A8724C81ECu};
  EXPECT_EQ(generator.state(), expected);
}

TEST(RandomGenerator, SeedsGiveTheirOwnFixedStreams) {
  struct Case {
    std::uint64_t seed;
    std::vector<std::uint64_t> words;
    std::vector<double> units;  // the same words as numbers in [0, 1)
  };
  // A unit is its word scaled down by 2^64: 0x99EC5F36... comes to about 0.60126.
  const Case cases[] = {
      {0,
       {0x99EC5F36CB75F2B4u, 0xBF6E1F784956452Au, 0x1A5F849D4933E6E0u},
       {0.6012629994179048, 0.7477740925472398, 0.10301998939503632}},
      {12345,
       {0xBE6A36374160D49Bu, 0x214AAA0637A688C6u, 0xF69D16DE9954D388u},
       {0.7438081631565894, 0.13004553462783452, 0.9633344930128545}},
      {0xFFFFFFFFFFFFFFFFu,
       {0x8F5520D52A7EAD08u, 0xC476A018CAA1802Du, 0x81DE31C0D260469Eu},
       {0.5598927040505212, 0.7674350796247662, 0.5072966666942884}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    RandomGenerator words(c.seed);
    for (const std::uint64_t want : c.words) EXPECT_EQ(words.next(), want);
    // A fresh generator from the same seed, because the first has already moved on three words.
    RandomGenerator units(c.seed);
    for (const double want : c.units) EXPECT_DOUBLE_EQ(units.nextUnit(), want);
  }
  RandomGenerator far(12345);
  for (int i = 0; i < 999; ++i) far.next();
  EXPECT_EQ(far.next(), 0x3CBB8486529694B8u) << "the thousandth word";
}

TEST(RandomGenerator, UnitsAreWholeStepsOfTwoToTheMinus53BelowOne) {
  // The lower bound itself can be drawn: a word of 0 gives exactly 0.0.
  EXPECT_EQ(RandomGenerator::withState({0, 0, 0, 0}).nextUnit(), 0.0);
  RandomGenerator generator(7);
  for (int i = 0; i < 10000; ++i) {
    const double r = generator.nextUnit();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
    // Scaling by a power of two is exact, and the cast cuts off any fraction, so the two sides
    // agree only when r is a whole number of steps. Half a step would scale to 0.5 and be cut to
    // 0.
    ASSERT_EQ(r * 0x1.0p53, static_cast<double>(static_cast<std::uint64_t>(r * 0x1.0p53)));
  }
}

TEST(SeededChance, AGivenSeedIsTakenInPlaceOfTheTimeOfDay) {
  RandomGenerator givenGenerator;
  SeededChance given(givenGenerator, 12345);
  given.seedFromClock();
  EXPECT_EQ(given.seed(), 12345u);
  EXPECT_DOUBLE_EQ(given.randomUnit(), 0.7438081631565894);

  RandomGenerator clockGenerator;
  SeededChance clock(clockGenerator);
  clock.seedFromClock();
  EXPECT_LT(clock.seed(), 8640000u) << "hundredths of a day";
  EXPECT_EQ(clockGenerator, RandomGenerator(clock.seed()));
}

}  // namespace
}  // namespace korva
