// The share of numbered datagrams that never arrived: copies and late ones counted once, the
// numbers' wrap round 2^32 no break, arrivals past the span forgotten.
#include "net/loss_count.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korva {
namespace {

using std::chrono::milliseconds;

Instant at(int ms) {
  return Instant{milliseconds{ms}};
}

struct Case {
  std::string name;
  std::vector<std::uint32_t> numbers;  // in the order they arrive, 10 ms apart
  std::optional<double> loss;
};

TEST(LossCount, TheShareOfNumbersThatNeverCame) {
  const auto run = [](std::uint32_t from, std::uint32_t count, auto keep) {
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (keep(i)) numbers.push_back(from + i);
    }
    return numbers;
  };
  const std::vector<Case> cases = {
      {"all came", run(0, 100, [](auto) { return true; }), 0.0},
      {"every tenth lost", run(0, 100, [](auto i) { return i % 10 != 5; }), 0.1},
      {"a quarter lost, the numbers wrapping round",
       run(0xFFFF'FFC0u, 100, [](auto i) { return i % 4 != 1; }), 0.25},
      {"copies count once", {0, 1, 1, 2, 3, 3, 3, 4, 5, 6, 8, 9}, 0.1},
      {"late ones count", {0, 1, 3, 4, 2, 5, 6, 8, 7, 9}, 0.0},
      {"one older than the first kept is not counted", {5, 6, 7, 3, 8, 9, 10, 11, 12, 13}, 0.0},
      {"too few to tell", {0, 1, 2, 4}, std::nullopt},
      {"nothing yet", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    LossCount count;
    int ms = 0;
    for (const std::uint32_t number : c.numbers) count.arrived(number, at(ms += 10));
    // Looked at once the last has had time to be overtaken by nothing more.
    const std::optional<double> loss = count.lossRate(at(ms) + LossCount::kStillOnTheWay);
    ASSERT_EQ(loss.has_value(), c.loss.has_value()) << c.name;
    if (loss) {
      EXPECT_NEAR(*loss, *c.loss, 1e-9) << c.name;
    }
  }
}

// Those just overtaken may still come: only numbers up to the latest that came a while ago
// count, so a jittery link's late datagrams are not taken for lost.
TEST(LossCount, TheLatestMayStillBeOnTheirWay) {
  LossCount count;
  std::uint32_t number = 0;
  int ms = 0;
  for (; ms < 1000; ms += 10) count.arrived(number++, at(ms));
  // 100 and 101 are overtaken by 102 and 103, and come 100 ms later.
  count.arrived(102, at(ms));
  count.arrived(103, at(ms + 10));
  EXPECT_NEAR(*count.lossRate(at(ms + 20)), 0.0, 1e-9) << "not lost yet: still on their way";
  count.arrived(100, at(ms + 100));
  count.arrived(101, at(ms + 110));
  EXPECT_NEAR(*count.lossRate(at(ms + 500)), 0.0, 1e-9);
  // Numbers that never come are lost once those after them have been in for a while.
  for (int i = 0; i < 10; ++i)
    count.arrived(110 + static_cast<std::uint32_t>(i), at(ms + 200 + 10 * i));
  EXPECT_NEAR(*count.lossRate(at(ms + 800)), 6.0 / 120.0, 1e-9);
}

TEST(LossCount, OnlyTheLatestSpanCounts) {
  LossCount count;
  // Half lost at first, then a span's worth with none lost: only the latter tells.
  std::uint32_t number = 0;
  int ms = 0;
  for (; ms < 3000; ms += 10, number += 2) count.arrived(number, at(ms));
  ASSERT_TRUE(count.lossRate(at(ms)));
  EXPECT_NEAR(*count.lossRate(at(ms)), 0.5, 0.01);
  for (const int end = ms + 3000; ms < end; ms += 10) count.arrived(++number, at(ms));
  EXPECT_NEAR(*count.lossRate(at(ms)), 0.0, 1e-9);
  // Nothing for longer than the span: nothing to tell.
  EXPECT_FALSE(count.lossRate(at(ms) + LossCount::kSpan + milliseconds{1}));
}

}  // namespace
}  // namespace korva
