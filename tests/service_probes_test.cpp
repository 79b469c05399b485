// What a server answers a fleet manager's probes: alive while its loop turns, hung once it has
// been silent past the limit; ready only between its start and its stop.
#include "platform/service_probes.h"

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace std::chrono_literals;

struct ProbeCase {
  const char* what;
  bool ready;
  bool stopping;
  std::chrono::milliseconds silent;  // since the loop last said it was alive
  unsigned health;
  const char* healthSays;
  unsigned readiness;
  const char* readySays;
};

TEST(ServiceProbes, AnswerAsTheServerStands) {
  const ProbeCase cases[] = {
      {"starting", false, false, 0ms, 200, "alive\n", 503, "starting\n"},
      {"serving", true, false, 9000ms, 200, "alive\n", 200, "ready\n"},
      {"hung", true, false, 12500ms, 503, "hung: the server's loop has not turned for 12 s\n", 200,
       "ready\n"},
      {"stopping", true, true, 0ms, 200, "alive\n", 503, "stopping\n"},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.what);
    ServiceProbes probes{10s};
    if (c.ready) probes.ready();
    probes.alive();
    if (c.stopping) probes.stopping();
    const auto at = ServiceProbes::Steady::now() + c.silent;
    const auto health = probes.answerAt("/health", at);
    ASSERT_TRUE(health.has_value());
    EXPECT_EQ(health->status, c.health);
    EXPECT_EQ(health->body, c.healthSays);
    const auto ready = probes.answerAt("/ready", at);
    ASSERT_TRUE(ready.has_value());
    EXPECT_EQ(ready->status, c.readiness);
    EXPECT_EQ(ready->body, c.readySays);
    // Every other path is the page's.
    EXPECT_FALSE(probes.answerAt("/", at).has_value());
    EXPECT_FALSE(probes.answerAt("/health/", at).has_value());
    EXPECT_FALSE(probes.answerAt("/index.html", at).has_value());
  }
}

}  // namespace
}  // namespace korva
