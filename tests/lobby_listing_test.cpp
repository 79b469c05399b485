// The lobby's listing a server's page reads: its own waiting sessions, every other server's from
// a shared directory (never its own twice), in quick play's order, with the directory's
// standing; and the probes' paths still answered beside it.
#include "server/lobby_listing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "net/join_code.h"
#include "platform/service_probes.h"

namespace korva {
namespace {

using namespace std::chrono_literals;

ServerEntry here() {
  ServerEntry entry;
  entry.linkBase = "http://127.0.0.1:25801";
  entry.waiting = {{*parseJoinCode("AAAAA-AAAAA"), 1, 4.4},
                   {*parseJoinCode("BBBBB-BBBBB"), 3, 1.0}};
  return entry;
}

DirectoryListing fleet() {
  DirectoryListing listing;
  listing.sessions = {
      {"CCCCC-CCCCC", "there", "http://127.0.0.1:25802", "south", 2, 9000ms},
      // This server's own, as the directory last had it: the server's own word wins.
      {"AAAAA-AAAAA", "me", "http://127.0.0.1:25801", "north", 2, 9000ms},
  };
  return listing;
}

struct ListingCase {
  const char* what;
  DirectoryStanding standing;
  bool withListing;
  const char* text;
};

TEST(LobbyListing, ListsEveryServersWaitingSessionsWithTheDirectorysStanding) {
  const ListingCase cases[] = {
      {"a server alone", DirectoryStanding::None, false,
       R"({"directory":"none","sessions":[)"
       R"({"code":"BBBBB-BBBBB","link":"http://127.0.0.1:25801/#BBBBB-BBBBB","region":"north","machines":3,"waited":1},)"
       R"({"code":"AAAAA-AAAAA","link":"http://127.0.0.1:25801/#AAAAA-AAAAA","region":"north","machines":1,"waited":4}]})"
       "\n"},
      {"a shared directory", DirectoryStanding::Shared, true,
       R"({"directory":"shared","sessions":[)"
       R"({"code":"BBBBB-BBBBB","link":"http://127.0.0.1:25801/#BBBBB-BBBBB","region":"north","machines":3,"waited":1},)"
       R"({"code":"CCCCC-CCCCC","link":"http://127.0.0.1:25802/#CCCCC-CCCCC","region":"south","machines":2,"waited":9},)"
       R"({"code":"AAAAA-AAAAA","link":"http://127.0.0.1:25801/#AAAAA-AAAAA","region":"north","machines":1,"waited":4}]})"
       "\n"},
      {"the directory out of reach", DirectoryStanding::OutOfReach, false,
       R"({"directory":"out of reach","sessions":[)"
       R"({"code":"BBBBB-BBBBB","link":"http://127.0.0.1:25801/#BBBBB-BBBBB","region":"north","machines":3,"waited":1},)"
       R"({"code":"AAAAA-AAAAA","link":"http://127.0.0.1:25801/#AAAAA-AAAAA","region":"north","machines":1,"waited":4}]})"
       "\n"},
  };
  for (const ListingCase& c : cases) {
    SCOPED_TRACE(c.what);
    LobbyListing lobby;
    lobby.update(here(), "north", c.standing, "me",
                 c.withListing ? std::optional<DirectoryListing>{fleet()} : std::nullopt);
    EXPECT_EQ(lobby.text(), c.text);
    const auto answer = lobby.answer("/sessions");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->contentType, "application/json");
    EXPECT_EQ(answer->body, c.text);
  }
}

TEST(LobbyListing, QuotesWhatItIsGivenAndPassesOtherPathsOn) {
  const auto probes = std::make_shared<ServiceProbes>();
  probes->ready();
  LobbyListing lobby(probes);
  DirectoryListing listing;
  listing.sessions = {{"C", "there", "http://x", "a \"quoted\\\" region\n", 1, 0ms}};
  lobby.update({}, "", DirectoryStanding::Shared, "me", listing);
  EXPECT_NE(lobby.text().find(R"("region":"a \"quoted\\\" region\u000a")"), std::string::npos)
      << lobby.text();
  EXPECT_EQ(lobby.answer("/ready")->body, "ready\n");
  EXPECT_FALSE(lobby.answer("/index.html").has_value());
}

}  // namespace
}  // namespace korva
