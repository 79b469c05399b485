// What the servers' shared directory costs, against a local Redis of the benchmark's own
// (redis-server on 127.0.0.1): a server's announcement with its sessions, the lobby's listing, and
// a machine's quick play with its arrival. docs/measurements.md turns these into how many servers
// one store carries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <variant>

#include "platform/redis/redis_directory.h"
#include "support/local_redis.h"

namespace korva {
namespace {

constexpr const char* kVersion = "1.0.0";

// One store for the whole run, each benchmark under keys of its own.
LocalRedis* store() {
  static LocalRedis* redis = LocalRedis::available() ? new LocalRedis() : nullptr;
  return redis;
}

std::unique_ptr<Directory> openDirectory(const std::string& prefix) {
  const auto address = std::get<DirectoryAddress>(readDirectoryAddress(store()->url()));
  return std::make_unique<RedisDirectory>(address, DirectoryLifetimes{},
                                          std::chrono::milliseconds{2000}, prefix);
}

DirectoryServer server(const std::string& id, int sessions) {
  return {id, "http://127.0.0.1:" + id, 25800, "bench", kVersion, sessions, 1000, sessions * 4};
}

std::vector<DirectorySession> sessions(const std::string& server, int count, int waiting) {
  std::vector<DirectorySession> all;
  for (int i = 0; i < count; ++i) {
    all.push_back({server + "-" + std::to_string(i), DirectorySessionKind::Public, i < waiting,
                   i < waiting ? 1 : 4, 1, std::chrono::milliseconds{i}});
  }
  return all;
}

// A server's renewal of its entry and every one of its sessions (a few times a minute): the
// argument is its sessions, of which a tenth wait on their titles.
void BM_AnnounceAServer(benchmark::State& state) {
  if (store() == nullptr) return state.SkipWithError("redis-server is not installed");
  const int count = static_cast<int>(state.range(0));
  auto directory = openDirectory("bench:announce:" + std::to_string(count) + ":");
  const auto all = sessions("s", count, count / 10);
  for (auto _ : state) directory->announce(server("s", count), all, {});
  state.SetItemsProcessed(state.iterations());
  state.counters["sessions/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnnounceAServer)
    ->Arg(0)
    ->Arg(10)
    ->Arg(100)
    ->Arg(250)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The lobby's listing, as each server takes it every two seconds: the argument is the servers,
// each with 250 sessions of which 25 wait.
void BM_ListTheFleet(benchmark::State& state) {
  if (store() == nullptr) return state.SkipWithError("redis-server is not installed");
  const int servers = static_cast<int>(state.range(0));
  auto directory = openDirectory("bench:listing:" + std::to_string(servers) + ":");
  for (int id = 0; id < servers; ++id) {
    const std::string name = std::to_string(id);
    directory->announce(server(name, 250), sessions(name, 250, 25), {});
  }
  std::size_t listed = 0;
  for (auto _ : state) listed = directory->listing(kVersion).sessions.size();
  // A listing holds the fleet's waiting sessions up to the most a lobby shows.
  if (listed != std::min(static_cast<std::size_t>(servers) * 25, DirectoryListing::kMostSessions)) {
    state.SkipWithError("the listing did not hold every waiting session it may");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ListTheFleet)->Arg(1)->Arg(10)->Arg(40)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A machine's quick play and its arrival at the server it is sent to, as sessions fill and new
// ones are kept: the argument is the servers, each with 25 sessions waiting.
void BM_QuickPlayAndArrive(benchmark::State& state) {
  if (store() == nullptr) return state.SkipWithError("redis-server is not installed");
  const int servers = static_cast<int>(state.range(0));
  auto directory = openDirectory("bench:quick:" + std::to_string(servers) + ":");
  for (int id = 0; id < servers; ++id) {
    const std::string name = std::to_string(id);
    directory->announce(server(name, 25), sessions(name, 25, 25), {});
  }
  std::uint64_t machine = 0;
  std::uint64_t revision = 1;
  for (auto _ : state) {
    ++machine;
    const std::string address =
        "10." + std::to_string(machine % 250) + "." + std::to_string(machine / 250 % 250) + ".1";
    const DirectorySeat seat =
        directory->quickPlay({"0", kVersion, address, "n" + std::to_string(machine)});
    if (seat.kind == DirectorySeat::Kind::Nowhere) {
      state.SkipWithError("quick play found no seat");
      break;
    }
    // Each session holds one machine before this one, as far as the benchmark keeps count.
    directory->arrive(seat.serverId, seat.code, address, 1, ++revision);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QuickPlayAndArrive)
    ->Arg(1)
    ->Arg(10)
    ->Arg(40)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korva
