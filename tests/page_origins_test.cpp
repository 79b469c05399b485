// The host lets in WebSockets from its own page only: by its own addresses, loopback and the
// name it was given, never by whatever name a page asked for (a rebinding site's own).
#include "platform/websocket/page_origins.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korva {
namespace {

TEST(PageOrigins, OnlyTheHostsOwnNamesAndAddressesLetAPageIn) {
  const PageOrigins own{{"192.0.2.7", "198.51.100.20"}, "Korva.Example.org"};
  struct Case {
    std::optional<std::string> origin;
    bool secure;
    bool letIn;
  };
  const std::vector<Case> cases{
      {std::nullopt, false, true},  // not a browser's page at all
      {"http://192.0.2.7:25800", false, true},
      {"http://198.51.100.20:25800", false, true},
      {"http://192.0.2.7", false, true},
      {"HTTP://192.0.2.7:25800", false, true},
      {"https://192.0.2.7:25800", true, true},
      {"https://192.0.2.7:25800", false, false},  // another scheme: not the host's page
      {"http://192.0.2.7:25800", true, false},
      {"http://127.0.0.1:25800", false, true},
      {"http://127.3.4.5:8000", false, true},
      {"http://localhost:25800", false, true},
      {"http://game.localhost:25800", false, true},
      {"http://[::1]:25800", false, true},
      {"http://korva.example.org:25800", false, true},
      {"https://korva.example.org", false, true},  // through a proxy that serves https
      {"https://KORVA.example.org:443", true, true},
      {"http://evil.example:25800", false, false},  // a rebinding page, whatever its Host
      {"http://korva.example.org.evil.example", false, false},
      {"http://evil.example/korva.example.org", false, false},
      {"http://192.0.2.8:25800", false, false},
      {"http://192.0.2.70:25800", false, false},
      {"http://127.0.0.1.evil.example", false, false},
      {"http://128.0.0.1:25800", false, false},
      {"http://127.0.0.256:25800", false, false},
      {"http://localhost.evil.example", false, false},
      {"http://192.0.2.7:25800/", false, false},
      {"http://192.0.2.7:x", false, false},
      {"http://user@192.0.2.7", false, false},
      {"ws://192.0.2.7:25800", false, false},
      {"file://", false, false},
      {"null", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin.value_or("no Origin") + (c.secure ? " on https" : " on http"));
    const std::optional<std::string_view> origin =
        c.origin ? std::optional<std::string_view>{*c.origin} : std::nullopt;
    EXPECT_EQ(fromOwnPage(origin, own, c.secure), c.letIn);
  }
}

TEST(PageOrigins, WithoutANameOnlyAddressesAndLoopbackLetIn) {
  const PageOrigins own{{"10.1.2.3"}, std::nullopt};
  EXPECT_TRUE(fromOwnPage("http://10.1.2.3:25800", own, false));
  EXPECT_TRUE(fromOwnPage("http://127.0.0.1:25800", own, false));
  EXPECT_FALSE(fromOwnPage("https://10.1.2.3", own, false));
  EXPECT_FALSE(fromOwnPage("http://korva.example.org:25800", own, false));
}

}  // namespace
}  // namespace korva
