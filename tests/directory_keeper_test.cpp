// The keeper of a server's entry in the directory, on its own thread: what it announces and
// when, what it says and does when the store is lost and when it is back, the server's own
// calls, and the entry withdrawn at the end. A stand-in store records every call and can be
// taken away; the last test keeps a real Redis and stops it.
#include "platform/directory_keeper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <variant>

#include "platform/redis/redis_directory.h"
#include "support/local_redis.h"

namespace korva {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// What the stand-in store heard, shared by all its connections.
struct StoreRecord {
  struct Announcement {
    std::string server;
    int sessions = 0;
    std::vector<std::string> codes;
    std::vector<std::string> gone;
  };

  std::mutex lock;
  bool away = false;
  bool refusing = false;
  int opened = 0;
  std::vector<Announcement> announcements;
  std::vector<std::string> withdrawn;
  int listings = 0;
  int calls = 0;

  void check() {
    if (away) throw DirectoryOutOfReach("the stand-in store is away");
    if (refusing) throw DirectoryRefused("the stand-in store refuses");
  }
};

class StandInDirectory final : public Directory {
 public:
  explicit StandInDirectory(StoreRecord& record) : record_(record) {}
  void announce(const DirectoryServer& server, const std::vector<DirectorySession>& sessions,
                const std::vector<std::string>& gone) override {
    std::lock_guard hold(record_.lock);
    record_.check();
    StoreRecord::Announcement heard{server.id, server.sessions, {}, gone};
    for (const DirectorySession& session : sessions) heard.codes.push_back(session.code);
    record_.announcements.push_back(heard);
  }
  void withdraw(const std::string& serverId, const std::vector<std::string>& codes) override {
    std::lock_guard hold(record_.lock);
    record_.check();
    record_.withdrawn = codes;
    record_.withdrawn.insert(record_.withdrawn.begin(), serverId);
  }
  DirectoryListing listing(const std::string&) override {
    std::lock_guard hold(record_.lock);
    record_.check();
    ++record_.listings;
    DirectoryListing listing;
    listing.sessions.push_back({"L", "other", "http://elsewhere", "north", 2, 1000ms});
    return listing;
  }
  DirectorySeat quickPlay(const DirectoryAsk&) override { return called(); }
  DirectorySeat newSessionElsewhere(const DirectoryAsk&) override { return called(); }
  DirectoryFind find(const std::string&, const std::string&) override {
    called();
    return {};
  }
  DirectoryArrival arrive(const std::string&, const std::string&, const std::string&, int,
                          std::uint64_t) override {
    called();
    return DirectoryArrival::Seated;
  }

 private:
  DirectorySeat called() {
    std::lock_guard hold(record_.lock);
    record_.check();
    ++record_.calls;
    return {};
  }
  StoreRecord& record_;
};

class StandInAccess final : public DirectoryAccess {
 public:
  explicit StandInAccess(StoreRecord& record) : record_(record) {}
  std::unique_ptr<Directory> open() override {
    std::lock_guard hold(record_.lock);
    record_.check();
    ++record_.opened;
    return std::make_unique<StandInDirectory>(record_);
  }
  std::string shown() const override { return "redis://:***@stand-in:6379"; }

 private:
  StoreRecord& record_;
};

DirectoryKeeper::Timing quick() {
  return {200ms, 100ms, 100ms, 10ms};
}

DirectoryServer server(int sessions) {
  return {"S", "http://127.0.0.1:1", 1, "here", "1.0.0", sessions, 10, sessions};
}

DirectorySession session(const std::string& code, std::uint64_t revision) {
  return {code, DirectorySessionKind::Public, true, 1, revision, 0ms};
}

// Waits, at most a few seconds, until the condition holds of the record.
bool eventually(StoreRecord& record, const std::function<bool(StoreRecord&)>& condition) {
  const auto until = Steady::now() + 5s;
  while (Steady::now() < until) {
    {
      std::lock_guard hold(record.lock);
      if (condition(record)) return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

bool said(std::vector<std::string>& all, DirectoryKeeper& keeper, const std::string& words) {
  const auto until = Steady::now() + 5s;
  while (Steady::now() < until) {
    for (std::string& line : keeper.news()) all.push_back(std::move(line));
    for (const std::string& line : all) {
      if (line.find(words) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(DirectoryKeeper, TellsChangesSoonAndEverythingAtEachRenewal) {
  StoreRecord record;
  StandInAccess access(record);
  // A long renewal, so that what comes before it is the changes' own.
  DirectoryKeeper keeper(access, {5000ms, 5000ms, 100ms, 10ms});
  keeper.tell(server(2), {session("A", 1), session("B", 1)});
  ASSERT_TRUE(eventually(record, [](StoreRecord& r) { return r.announcements.size() == 1; }));
  // B changes, C comes, A stays as it was: only B and C go out.
  keeper.tell(server(3), {session("A", 1), session("B", 2), session("C", 3)});
  ASSERT_TRUE(eventually(record, [](StoreRecord& r) { return r.announcements.size() == 2; }));
  // A goes.
  keeper.tell(server(2), {session("B", 2), session("C", 3)});
  ASSERT_TRUE(eventually(record, [](StoreRecord& r) { return r.announcements.size() == 3; }));
  // Nothing new: nothing told.
  keeper.tell(server(2), {session("B", 2), session("C", 3)});
  std::this_thread::sleep_for(100ms);
  std::lock_guard hold(record.lock);
  ASSERT_EQ(record.announcements.size(), 3u);
  EXPECT_EQ(record.announcements[0].codes, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(record.announcements[1].codes, (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(record.announcements[1].sessions, 3);
  EXPECT_TRUE(record.announcements[2].codes.empty());
  EXPECT_EQ(record.announcements[2].gone, (std::vector<std::string>{"A"}));
}

TEST(DirectoryKeeper, RenewsEverySessionAFewTimesALifetime) {
  StoreRecord record;
  StandInAccess access(record);
  DirectoryKeeper keeper(access, quick());
  keeper.tell(server(2), {session("A", 1), session("B", 1)});
  ASSERT_TRUE(eventually(record, [](StoreRecord& r) {
    return std::count_if(r.announcements.begin(), r.announcements.end(), [](const auto& a) {
             return a.codes == std::vector<std::string>{"A", "B"};
           }) >= 3;
  }));
  EXPECT_TRUE(eventually(record, [](StoreRecord& r) { return r.listings >= 3; }));
  const auto listing = keeper.listing();
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(listing->sessions.at(0).code, "L");
}

TEST(DirectoryKeeper, ALostStoreIsSaidOnceAndWhenBackEverythingIsToldAgain) {
  StoreRecord record;
  StandInAccess access(record);
  DirectoryKeeper keeper(access, quick());
  keeper.tell(server(1), {session("A", 1)});
  ASSERT_TRUE(eventually(record, [](StoreRecord& r) { return r.listings > 0; }));
  ASSERT_TRUE(keeper.reachable());
  {
    std::lock_guard hold(record.lock);
    record.away = true;
  }
  std::vector<std::string> news;
  ASSERT_TRUE(said(news, keeper, "lost the directory: the stand-in store is away"));
  EXPECT_NE(news.front().find("serving this server's own sessions"), std::string::npos);
  EXPECT_NE(news.front().find("every 0.1 s"), std::string::npos);
  EXPECT_FALSE(keeper.reachable());
  EXPECT_FALSE(keeper.listing().has_value());
  // The server's own calls are not tried while it is away.
  bool made = false;
  EXPECT_FALSE(keeper.call([&](Directory&) { made = true; }));
  EXPECT_FALSE(made);
  // Said once, however many tries fail.
  std::this_thread::sleep_for(350ms);
  for (const std::string& line : keeper.news()) news.push_back(line);
  EXPECT_EQ(news.size(), 1u);

  std::size_t before = 0;
  {
    std::lock_guard hold(record.lock);
    before = record.announcements.size();
    record.away = false;
  }
  ASSERT_TRUE(said(news, keeper, "the directory at redis://:***@stand-in:6379 is back"));
  ASSERT_TRUE(eventually(record, [before](StoreRecord& r) {
    return r.announcements.size() > before && r.announcements[before].codes.size() == 1;
  }));
  EXPECT_TRUE(keeper.reachable());
  EXPECT_TRUE(keeper.call([](Directory& d) { d.find("S", "X"); }));
}

TEST(DirectoryKeeper, ACallThatLosesTheStoreHasTheKeeperTryAgain) {
  StoreRecord record;
  StandInAccess access(record);
  DirectoryKeeper keeper(access, {5000ms, 5000ms, 100ms, 10ms});
  keeper.tell(server(1), {session("A", 1)});
  ASSERT_TRUE(eventually(record, [](StoreRecord& r) { return !r.announcements.empty(); }));
  {
    std::lock_guard hold(record.lock);
    record.away = true;
  }
  EXPECT_FALSE(keeper.call([](Directory& d) { d.find("S", "X"); }));
  EXPECT_FALSE(keeper.reachable());
  {
    std::lock_guard hold(record.lock);
    record.away = false;
  }
  std::vector<std::string> news;
  // Back well before the next renewal would have found out.
  EXPECT_TRUE(said(news, keeper, "is back"));
  EXPECT_TRUE(keeper.call([](Directory& d) { d.find("S", "X"); }));
}

TEST(DirectoryKeeper, AStoreThatRefusesAtTheStartStopsTheServer) {
  StoreRecord record;
  record.refusing = true;
  StandInAccess access(record);
  EXPECT_THROW(DirectoryKeeper(access, quick()), DirectoryRefused);
}

TEST(DirectoryKeeper, AStoreAwayAtTheStartIsSaidAndReachedOnceThere) {
  StoreRecord record;
  record.away = true;
  StandInAccess access(record);
  DirectoryKeeper keeper(access, quick());
  std::vector<std::string> news;
  ASSERT_TRUE(said(news, keeper, "lost the directory"));
  keeper.tell(server(1), {session("A", 1)});
  {
    std::lock_guard hold(record.lock);
    record.away = false;
  }
  EXPECT_TRUE(eventually(record, [](StoreRecord& r) {
    return !r.announcements.empty() && r.announcements.back().codes.size() == 1;
  }));
}

TEST(DirectoryKeeper, TheEntryIsWithdrawnAtTheEnd) {
  StoreRecord record;
  StandInAccess access(record);
  {
    DirectoryKeeper keeper(access, quick());
    keeper.tell(server(2), {session("A", 1), session("B", 1)});
    ASSERT_TRUE(eventually(record, [](StoreRecord& r) { return !r.announcements.empty(); }));
  }
  std::lock_guard hold(record.lock);
  EXPECT_EQ(record.withdrawn, (std::vector<std::string>{"S", "A", "B"}));
}

TEST(DirectoryKeeper, OnARealStoreStoppedAndStartedItRegistersAgain) {
  if (!LocalRedis::available()) GTEST_SKIP() << "redis-server is not installed here";
  LocalRedis redis;
  RedisDirectoryAccess access(std::get<DirectoryAddress>(readDirectoryAddress(redis.url())),
                              {2000ms, 1000ms, 0ms}, "keeper:", 300ms);
  DirectoryKeeper keeper(access, {500ms, 100ms, 100ms, 10ms});
  keeper.tell(server(1), {session("A", 1)});
  RedisDirectoryAccess look = access;
  const auto listed = [&] {
    try {
      return look.open()->listing("1.0.0").sessions.size();
    } catch (const DirectoryOutOfReach&) {
      return std::size_t{0};
    }
  };
  const auto until = [](const std::function<bool()>& condition) {
    const auto limit = Steady::now() + 5s;
    while (!condition() && Steady::now() < limit) std::this_thread::sleep_for(10ms);
    return condition();
  };
  ASSERT_TRUE(until([&] { return listed() == 1; }));
  redis.stop();
  std::vector<std::string> news;
  ASSERT_TRUE(said(news, keeper, "lost the directory"));
  redis.start();
  ASSERT_TRUE(said(news, keeper, "is back"));
  // The store came back empty; the keeper filled it again.
  EXPECT_TRUE(until([&] { return listed() == 1; }));
  EXPECT_TRUE(until([&] { return keeper.listing().has_value(); }));
}

}  // namespace
}  // namespace korva
