// Network play in one test: machines over the stand-in network.
#include <gtest/gtest.h>

#include <chrono>

#include "support/network_rig.h"

namespace korva {
namespace {

using namespace std::chrono_literals;

TEST(NetworkPlay, Soak) {
  const LinkConditions bad{0.10, 0.05, 0ms, 150ms};
  NetworkRig rig(7, bad, 200);
  rig.addHost().randomKeys = 1;
  for (int i = 0; i < 3; ++i) {
    RigMachine& j = rig.addJoiner();
    j.randomKeys = 10 + static_cast<std::uint64_t>(i);
    j.clockOffset = std::chrono::seconds{i * 7 - 5};
  }
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(rig.run(std::chrono::hours{4}));
  std::cout << "wall " << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() << " s\n";
  for (auto& m : rig.machines) {
    std::cout << "failure " << m->failure << " status " << m->status.value_or(-9) << " lines " << m->lines.size() << "\n";
    std::cout << m->stats.back() << "\n";
    for (auto& n : m->notes) std::cout << "note " << n << "\n";
  }
  for (auto& m : rig.machines) {
    EXPECT_EQ(m->status, 0);
    EXPECT_EQ(m->lines.size(), 200u);
    EXPECT_EQ(m->lines, rig.machines.front()->lines);
  }
}

}  // namespace
}  // namespace korva
