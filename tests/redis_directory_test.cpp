// The servers' shared directory in a real Redis of the test's own (redis-server on 127.0.0.1 with
// a password): what servers announce is listed and lapses, quick play and new sessions are
// placed as the rules say, seats are held, given back and never given twice however many
// servers ask at once, and a store that refuses, is away or is asked for over TLS says so.
#include "platform/redis/redis_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <variant>

#include "support/local_redis.h"

namespace korva {
namespace {

using std::chrono::milliseconds;

constexpr const char* kVersion = "1.0.0";

DirectoryAddress addressOf(const std::string& url) {
  return std::get<DirectoryAddress>(readDirectoryAddress(url));
}

DirectoryServer serverNamed(const std::string& id, int sessions = 0, int most = 200) {
  return {id, "http://127.0.0.1:" + id, static_cast<std::uint16_t>(25800 + std::stoi(id)),
          "region-" + id, kVersion, sessions, most, 0};
}

DirectorySession waitingSession(const std::string& code, int machines, std::uint64_t revision = 1,
                                milliseconds age = milliseconds{0}) {
  return {code, DirectorySessionKind::Public, true, machines, revision, age};
}

std::vector<std::string> codesOf(const DirectoryListing& listing) {
  std::vector<std::string> codes;
  for (const ListedSession& session : listing.sessions) codes.push_back(session.code);
  return codes;
}

class RedisDirectoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (LocalRedis::available()) redis_ = new LocalRedis();
  }
  static void TearDownTestSuite() {
    delete redis_;
    redis_ = nullptr;
  }
  void SetUp() override {
    if (redis_ == nullptr) GTEST_SKIP() << "redis-server is not installed here";
    // Each test its own keys in the one store.
    prefix_ = std::string{"test:"} +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ":";
  }

  // Each listing made anew unless a test says otherwise, so that it shows every change at once.
  static DirectoryLifetimes lifetimes(milliseconds entry = milliseconds{15000},
                                      milliseconds hold = milliseconds{10000},
                                      milliseconds listing = milliseconds{0}) {
    return {entry, hold, listing};
  }

  std::unique_ptr<Directory> open(DirectoryLifetimes lifetimes = RedisDirectoryTest::lifetimes()) {
    return std::make_unique<RedisDirectory>(addressOf(redis_->url()), lifetimes, milliseconds{2000},
                                            prefix_);
  }

  static DirectoryAsk ask(const std::string& server, const std::string& address,
                          const std::string& newCode) {
    return {server, kVersion, address, newCode};
  }

  static LocalRedis* redis_;
  std::string prefix_;
};

LocalRedis* RedisDirectoryTest::redis_ = nullptr;

TEST_F(RedisDirectoryTest, ListsTheWaitingPublicSessionsOfEveryServerOfTheVersion) {
  auto directory = open();
  directory->announce(serverNamed("1"),
                      {waitingSession("A", 1, 1, milliseconds{5000}),
                       {"P", DirectorySessionKind::Private, false, 2, 1, milliseconds{0}},
                       {"S", DirectorySessionKind::Public, false, 4, 1, milliseconds{0}}},
                      {});
  directory->announce(serverNamed("2"),
                      {waitingSession("B", 3), waitingSession("C", 1, 1, milliseconds{9000})}, {});
  DirectoryServer other = serverNamed("3");
  other.gameVersion = "0.9.0";
  directory->announce(other, {waitingSession("D", 3)}, {});

  const DirectoryListing listing = directory->listing(kVersion);
  ASSERT_EQ(listing.servers.size(), 2u);
  std::set<std::string> servers;
  for (const ListedServer& server : listing.servers) servers.insert(server.id);
  EXPECT_EQ(servers, (std::set<std::string>{"1", "2"}));
  // The most machines first, then the longest waiting; private, started and another version's
  // sessions are not listed.
  EXPECT_EQ(codesOf(listing), (std::vector<std::string>{"B", "C", "A"}));
  const ListedSession& first = listing.sessions.front();
  EXPECT_EQ(first.serverId, "2");
  EXPECT_EQ(first.linkBase, "http://127.0.0.1:2");
  EXPECT_EQ(first.region, "region-2");
  EXPECT_EQ(first.machines, 3);
  EXPECT_GE(listing.sessions[1].waited.count(), 9000);
}

TEST_F(RedisDirectoryTest, EntriesLapseUnlessRenewedAndGoneOnesGoAtOnce) {
  auto directory = open(lifetimes(milliseconds{400}, milliseconds{300}));
  directory->announce(serverNamed("1"), {waitingSession("A", 1), waitingSession("B", 1)}, {});
  directory->announce(serverNamed("2"), {waitingSession("C", 1)}, {});
  // Server 1 renews its entry and drops B; server 2 says nothing more.
  for (int renewal = 0; renewal < 6; ++renewal) {
    std::this_thread::sleep_for(milliseconds{100});
    directory->announce(serverNamed("1"), {waitingSession("A", 1)},
                        renewal == 0 ? std::vector<std::string>{"B"} : std::vector<std::string>{});
    if (renewal == 0) {
      EXPECT_EQ(codesOf(directory->listing(kVersion)), (std::vector<std::string>{"A", "C"}));
    }
  }
  const DirectoryListing listing = directory->listing(kVersion);
  EXPECT_EQ(codesOf(listing), (std::vector<std::string>{"A"}));
  ASSERT_EQ(listing.servers.size(), 1u);
  EXPECT_EQ(listing.servers.front().id, "1");

  directory->withdraw("1", {"A"});
  EXPECT_TRUE(directory->listing(kVersion).servers.empty());
  EXPECT_TRUE(directory->listing(kVersion).sessions.empty());
}

TEST_F(RedisDirectoryTest, AListingIsMadeOnceForEveryServerThatAsksWithinItsLifetime) {
  auto directory = open(lifetimes(milliseconds{15000}, milliseconds{10000}, milliseconds{300}));
  directory->announce(serverNamed("1"), {waitingSession("A", 1)}, {});
  EXPECT_EQ(codesOf(directory->listing(kVersion)), (std::vector<std::string>{"A"}));
  directory->announce(serverNamed("2"), {waitingSession("B", 2)}, {});
  const DirectoryListing kept = directory->listing(kVersion);
  EXPECT_EQ(codesOf(kept), (std::vector<std::string>{"A"}));
  ASSERT_EQ(kept.servers.size(), 1u);
  EXPECT_EQ(kept.servers.front().linkBase, "http://127.0.0.1:1");
  EXPECT_EQ(kept.sessions.front().region, "region-1");
  std::this_thread::sleep_for(milliseconds{400});
  EXPECT_EQ(codesOf(directory->listing(kVersion)), (std::vector<std::string>{"B", "A"}));
}

TEST_F(RedisDirectoryTest, AListingHoldsTheFullestSessionsOnly) {
  auto directory = open();
  std::vector<DirectorySession> many;
  for (int i = 0; i < 150; ++i) {
    many.push_back(waitingSession("S" + std::to_string(1000 + i), i < 50 ? 2 : 1));
  }
  directory->announce(serverNamed("1"), many, {});
  const DirectoryListing listing = directory->listing(kVersion);
  ASSERT_EQ(listing.sessions.size(), DirectoryListing::kMostSessions);
  EXPECT_EQ(listing.sessions[49].machines, 2);
  EXPECT_EQ(listing.sessions[50].machines, 1);
}

TEST_F(RedisDirectoryTest, AnOlderWordNeverOverwritesANewerOne) {
  auto directory = open();
  directory->announce(serverNamed("1"), {waitingSession("A", 3, 7)}, {});
  directory->announce(serverNamed("1"), {waitingSession("A", 1, 6)}, {});
  EXPECT_EQ(directory->listing(kVersion).sessions.at(0).machines, 3);
  // A newer word that the session started takes it off the list.
  directory->announce(serverNamed("1"),
                      {{"A", DirectorySessionKind::Public, false, 3, 8, milliseconds{0}}}, {});
  EXPECT_TRUE(directory->listing(kVersion).sessions.empty());
  directory->announce(serverNamed("1"), {waitingSession("A", 3, 7)}, {});
  EXPECT_TRUE(directory->listing(kVersion).sessions.empty());
}

struct QuickPlayCase {
  const char* what;
  std::vector<std::pair<std::string, std::vector<DirectorySession>>> servers;
  DirectorySeat::Kind kind;
  const char* code;
  const char* server;
};

TEST_F(RedisDirectoryTest, QuickPlayTakesTheFullestSessionWithRoomThenTheLeastLoadedServer) {
  const QuickPlayCase cases[] = {
      {"the most machines",
       {{"1", {waitingSession("A", 1)}}, {"2", {waitingSession("B", 2)}}},
       DirectorySeat::Kind::Waiting,
       "B",
       "2"},
      {"the longest waiting of the fullest",
       {{"1", {waitingSession("A", 2, 1, milliseconds{1000})}},
        {"2", {waitingSession("B", 2, 1, milliseconds{8000})}}},
       DirectorySeat::Kind::Waiting,
       "B",
       "2"},
      {"a full session is passed over",
       {{"1", {waitingSession("A", 4), waitingSession("B", 1)}}},
       DirectorySeat::Kind::Waiting,
       "B",
       "1"},
      {"none waiting: the asking server among the least loaded",
       {{"1", {}}, {"2", {}}, {"3", {}}},
       DirectorySeat::Kind::NewSession,
       "NEW",
       "2"},
  };
  for (const QuickPlayCase& c : cases) {
    SCOPED_TRACE(c.what);
    prefix_ += "x";
    auto directory = open();
    for (const auto& [id, sessions] : c.servers) directory->announce(serverNamed(id), sessions, {});
    const DirectorySeat seat = directory->quickPlay(ask("2", "192.0.2.1", "NEW"));
    EXPECT_EQ(seat.kind, c.kind);
    EXPECT_EQ(seat.code, c.code);
    EXPECT_EQ(seat.serverId, c.server);
    EXPECT_EQ(seat.linkBase, std::string{"http://127.0.0.1:"} + c.server);
    EXPECT_EQ(seat.port, 25800 + std::stoi(c.server));
  }
}

struct LoadCase {
  const char* what;
  std::vector<std::pair<int, int>> servers;  // sessions and most of servers "1", "2", ...
  const char* quickPlayServer;               // where quick play's new session goes
  const char* elsewhereServer;               // where a full server 1's new session goes
};

TEST_F(RedisDirectoryTest, NewSessionsGoToTheLeastLoadedServerWithRoom) {
  const LoadCase cases[] = {
      {"the fewest sessions", {{5, 10}, {2, 10}, {3, 10}}, "2", "2"},
      {"load is against each server's most", {{10, 100}, {2, 10}, {30, 100}}, "1", "2"},
      {"the asking server among equals", {{3, 10}, {5, 10}, {3, 10}}, "1", "3"},
      {"a full server is passed over", {{10, 10}, {10, 10}, {8, 10}}, "3", "3"},
      {"every server full", {{10, 10}, {10, 10}}, "", ""},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    prefix_ += "x";
    auto directory = open();
    for (std::size_t i = 0; i < c.servers.size(); ++i) {
      directory->announce(
          serverNamed(std::to_string(i + 1), c.servers[i].first, c.servers[i].second), {}, {});
    }
    const DirectorySeat quick = directory->quickPlay(ask("1", "192.0.2.1", "Q"));
    const DirectorySeat own = directory->newSessionElsewhere(ask("1", "192.0.2.1", "N"));
    if (std::string{c.quickPlayServer}.empty()) {
      EXPECT_EQ(quick.kind, DirectorySeat::Kind::Nowhere);
      EXPECT_EQ(own.kind, DirectorySeat::Kind::Nowhere);
      continue;
    }
    EXPECT_EQ(quick.kind, DirectorySeat::Kind::NewSession);
    EXPECT_EQ(quick.serverId, c.quickPlayServer);
    EXPECT_EQ(own.kind, DirectorySeat::Kind::NewSession);
    EXPECT_EQ(own.serverId, c.elsewhereServer);
  }
}

TEST_F(RedisDirectoryTest, AKeptSessionIsFoundByItsServerAndFilledBeforeItOpens) {
  auto directory = open();
  directory->announce(serverNamed("1", 5), {}, {});
  directory->announce(serverNamed("2", 1), {}, {});
  const DirectorySeat first = directory->quickPlay(ask("1", "192.0.2.1", "K"));
  ASSERT_EQ(first.kind, DirectorySeat::Kind::NewSession);
  ASSERT_EQ(first.serverId, "2");
  // Listed at once with its held seat, so the next machine goes to it.
  const DirectorySeat second = directory->quickPlay(ask("1", "192.0.2.2", "L"));
  EXPECT_EQ(second.kind, DirectorySeat::Kind::Waiting);
  EXPECT_EQ(second.code, "K");
  EXPECT_EQ(directory->listing(kVersion).sessions.at(0).machines, 2);

  const DirectoryFind here = directory->find("2", "K");
  EXPECT_EQ(here.kind, DirectoryFind::Kind::KeptHere);
  EXPECT_EQ(here.sessionKind, DirectorySessionKind::Public);
  const DirectoryFind there = directory->find("1", "K");
  EXPECT_EQ(there.kind, DirectoryFind::Kind::Elsewhere);
  EXPECT_EQ(there.linkBase, "http://127.0.0.1:2");
  EXPECT_EQ(there.port, 25802);
  EXPECT_EQ(directory->find("1", "NONE").kind, DirectoryFind::Kind::Unknown);

  // Server 2 opens it when the first machine comes: no longer kept, still found from elsewhere.
  EXPECT_EQ(directory->arrive("2", "K", "192.0.2.1", 0, 1), DirectoryArrival::Seated);
  EXPECT_EQ(directory->find("2", "K").kind, DirectoryFind::Kind::Unknown);
  EXPECT_EQ(directory->find("3", "K").kind, DirectoryFind::Kind::Elsewhere);
  EXPECT_EQ(directory->arrive("1", "K", "192.0.2.2", 1, 2), DirectoryArrival::Unknown);

  // A private session kept elsewhere is found by its code but never listed.
  const DirectorySeat own = directory->newSessionElsewhere(ask("1", "192.0.2.3", "M"));
  ASSERT_EQ(own.kind, DirectorySeat::Kind::NewSession);
  EXPECT_EQ(directory->find("2", "M").sessionKind, DirectorySessionKind::Private);
  EXPECT_EQ(codesOf(directory->listing(kVersion)), (std::vector<std::string>{"K"}));
}

struct ArrivalCase {
  const char* what;
  int placed;           // machines the session has before this one
  int heldForOthers;    // seats held for machines from other addresses
  bool heldForThisOne;  // a seat held for this machine's address
  DirectoryArrival arrival;
};

TEST_F(RedisDirectoryTest, AMachineComesIntoItsHeldSeatOrAFreeOne) {
  const ArrivalCase cases[] = {
      {"a free seat", 1, 1, false, DirectoryArrival::Seated},
      {"the last free seat", 2, 1, false, DirectoryArrival::Seated},
      {"every free seat held for others", 2, 2, false, DirectoryArrival::Full},
      {"its own held seat though the rest are held", 1, 2, true, DirectoryArrival::Seated},
      {"its own held seat, the session full with it", 3, 0, true, DirectoryArrival::Seated},
      {"the session full", 4, 0, false, DirectoryArrival::Full},
  };
  for (const ArrivalCase& c : cases) {
    SCOPED_TRACE(c.what);
    prefix_ += "x";
    auto directory = open();
    directory->announce(serverNamed("1"), {waitingSession("A", c.placed)}, {});
    for (int i = 0; i < c.heldForOthers; ++i) {
      ASSERT_EQ(directory->quickPlay(ask("2", "198.51.100." + std::to_string(i), "N")).code, "A");
    }
    if (c.heldForThisOne) {
      ASSERT_EQ(directory->quickPlay(ask("2", "192.0.2.9", "N")).code, "A");
    }
    EXPECT_EQ(directory->arrive("1", "A", "192.0.2.9", c.placed, 2), c.arrival);
  }
}

TEST_F(RedisDirectoryTest, AHeldSeatIsGivenBackWhenItsMachineNeverComes) {
  auto directory = open(lifetimes(milliseconds{5000}, milliseconds{300}));
  directory->announce(serverNamed("1"), {waitingSession("A", 3)}, {});
  EXPECT_EQ(directory->quickPlay(ask("1", "192.0.2.1", "N1")).code, "A");
  // The last seat is held: the next machine gets a new session.
  const DirectorySeat meanwhile = directory->quickPlay(ask("1", "192.0.2.2", "N2"));
  EXPECT_EQ(meanwhile.kind, DirectorySeat::Kind::NewSession);
  EXPECT_EQ(meanwhile.code, "N2");
  std::this_thread::sleep_for(milliseconds{400});
  // The first machine never came; its seat is free again (and N2's first seat lapsed with it).
  directory->announce(serverNamed("1"), {waitingSession("A", 3)}, {});
  const DirectorySeat later = directory->quickPlay(ask("1", "192.0.2.3", "N3"));
  EXPECT_EQ(later.kind, DirectorySeat::Kind::Waiting);
  EXPECT_EQ(later.code, "A");
  EXPECT_EQ(directory->find("1", "N2").kind, DirectoryFind::Kind::Unknown);
}

TEST_F(RedisDirectoryTest, ANewSessionsCodeThatIsTakenIsToldBack) {
  auto directory = open();
  directory->announce(serverNamed("1"),
                      {{"TAKEN", DirectorySessionKind::Private, false, 2, 1, milliseconds{0}}}, {});
  EXPECT_EQ(directory->quickPlay(ask("1", "192.0.2.1", "TAKEN")).kind,
            DirectorySeat::Kind::CodeTaken);
}

// Servers that each place their own machines on their one thread, as a session server does, and
// take seats for machines that come to them in the one store.
class FleetOnOneStore {
 public:
  struct Session {
    int placed = 0;
    std::vector<int> machines;
  };
  struct Server {
    std::mutex lock;
    std::map<std::string, Session> sessions;
    std::uint64_t revision = 0;
  };

  explicit FleetOnOneStore(int servers) : servers_(static_cast<std::size_t>(servers)) {}

  // A machine asks server `asked` for quick play and comes to the server it is sent to. Returns
  // false when it was turned away (no room, or the seat lost on the way).
  bool quickPlay(Directory& directory, int machine, int asked) {
    const std::string address = "10.0.0." + std::to_string(machine);
    const std::string code = "S" + std::to_string(machine);
    const DirectorySeat seat =
        directory.quickPlay({std::to_string(asked), kVersion, address, code});
    if (seat.kind != DirectorySeat::Kind::Waiting && seat.kind != DirectorySeat::Kind::NewSession) {
      return false;
    }
    Server& server = servers_.at(std::stoul(seat.serverId));
    std::lock_guard hold(server.lock);
    Session& session = server.sessions[seat.code];
    if (session.placed >= Directory::kSeats) return false;
    if (directory.arrive(seat.serverId, seat.code, address, session.placed, ++server.revision) !=
        DirectoryArrival::Seated) {
      return false;
    }
    ++session.placed;
    session.machines.push_back(machine);
    return true;
  }

  std::vector<Server>& servers() { return servers_; }

 private:
  std::vector<Server> servers_;
};

TEST_F(RedisDirectoryTest, ManyServersAtOnceNeverGiveTheSameSeatTwice) {
  constexpr int kServers = 3;
  constexpr int kAskers = 8;
  constexpr int kMachinesEach = 12;
  FleetOnOneStore fleet(kServers);
  {
    auto directory = open();
    for (int id = 0; id < kServers; ++id)
      directory->announce(serverNamed(std::to_string(id)), {}, {});
  }
  std::atomic<int> seated = 0;
  std::vector<std::thread> askers;
  for (int asker = 0; asker < kAskers; ++asker) {
    askers.emplace_back([&, asker] {
      // Each asker a connection of its own, as each server has.
      auto directory = open();
      for (int i = 0; i < kMachinesEach; ++i) {
        const int machine = asker * kMachinesEach + i;
        if (fleet.quickPlay(*directory, machine, machine % kServers)) ++seated;
      }
    });
  }
  for (std::thread& asker : askers) asker.join();

  std::set<int> everyMachine;
  int inSessions = 0;
  for (auto& server : fleet.servers()) {
    for (const auto& [code, session] : server.sessions) {
      EXPECT_LE(session.placed, Directory::kSeats) << code;
      inSessions += session.placed;
      everyMachine.insert(session.machines.begin(), session.machines.end());
    }
  }
  // Every machine in exactly one session, and the sessions filled one after another: the fullest
  // with room always first, and a held seat counted as taken.
  EXPECT_EQ(seated.load(), kAskers * kMachinesEach);
  EXPECT_EQ(inSessions, seated.load());
  EXPECT_EQ(everyMachine.size(), static_cast<std::size_t>(inSessions));
  int sessions = 0;
  for (auto& server : fleet.servers()) {
    for (const auto& [code, session] : server.sessions) {
      ++sessions;
      EXPECT_EQ(session.placed, Directory::kSeats) << code;
    }
  }
  EXPECT_EQ(sessions, kAskers * kMachinesEach / Directory::kSeats);
}

TEST_F(RedisDirectoryTest, AWrongPasswordIsRefusedWithoutBeingShown) {
  const std::string wrong =
      "redis://:not-the-" + redis_->password() + "@127.0.0.1:" + std::to_string(redis_->port());
  RedisDirectoryAccess access(addressOf(wrong), {});
  try {
    access.open();
    FAIL() << "a wrong password was let in";
  } catch (const DirectoryRefused& refused) {
    const std::string message = refused.what();
    EXPECT_NE(message.find("refused its login"), std::string::npos) << message;
    EXPECT_NE(message.find("redis://:***@127.0.0.1:"), std::string::npos) << message;
    EXPECT_EQ(message.find(redis_->password()), std::string::npos) << message;
  }
  RedisDirectoryAccess none(addressOf("redis://127.0.0.1:" + std::to_string(redis_->port())), {});
  try {
    none.open();
    FAIL() << "a store that wants a password let the server in without one";
  } catch (const DirectoryRefused& refused) {
    EXPECT_NE(std::string{refused.what()}.find("wants a password"), std::string::npos)
        << refused.what();
  }
}

TEST_F(RedisDirectoryTest, TlsIsSaidToBeMissingBeforeAnythingIsTried) {
  try {
    RedisDirectoryAccess access(addressOf("rediss://:secret@127.0.0.1:1"), {});
    FAIL() << "rediss:// was taken";
  } catch (const DirectoryRefused& refused) {
    const std::string message = refused.what();
    EXPECT_NE(message.find("TLS"), std::string::npos) << message;
    EXPECT_NE(message.find("hiredis"), std::string::npos) << message;
    EXPECT_EQ(message.find("secret"), std::string::npos) << message;
  }
}

TEST(RedisDirectoryReach, AStoreAwayIsOutOfReachAndOneBackIsReachedAgain) {
  if (!LocalRedis::available()) GTEST_SKIP() << "redis-server is not installed here";
  LocalRedis redis;
  RedisDirectoryAccess access(addressOf(redis.url()),
                              {milliseconds{15000}, milliseconds{10000}, milliseconds{0}});
  auto directory = access.open();
  directory->announce(serverNamed("1"), {waitingSession("A", 1)}, {});
  redis.stop();
  EXPECT_THROW(directory->listing(kVersion), DirectoryOutOfReach);
  // Lost for good: the connection does not pretend to come back.
  EXPECT_THROW(directory->listing(kVersion), DirectoryOutOfReach);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_THROW(access.open(), DirectoryOutOfReach);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds{2});
  redis.start();
  auto again = access.open();
  // The store came back empty: the server's next announcement fills it again.
  EXPECT_TRUE(again->listing(kVersion).servers.empty());
  again->announce(serverNamed("1"), {waitingSession("A", 1)}, {});
  EXPECT_EQ(again->listing(kVersion).sessions.size(), 1u);
}

}  // namespace
}  // namespace korva
