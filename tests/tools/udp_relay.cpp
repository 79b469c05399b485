// A rough link between joining machines and a host, on this machine only: datagrams from each
// joiner go to the host on 127.0.0.1 and back, each way through its own faulty link (lost,
// delayed with jitter, duplicated, reordered, all from a seed). It stops by itself after the
// time it is given, or at SIGINT or SIGTERM, and then says what each direction carried.
//   udp_relay --host-port P --seconds S [--seed N] [--to-host FAULTS] [--to-joiner FAULTS]
//             [--only-joiner J] [--outage SECONDS] [--outage-joiner J]
// FAULTS is "LOSS,DELAY,JITTER,DUPLICATION,REORDERING" (percent, milliseconds). With
// --only-joiner the faults are the J-th joiner's (in the order they first sent), the others'
// links clean. With --outage, each SIGUSR1 cuts the links of every joiner (or of joiner J alone)
// both ways for that many seconds, as a router restarting does: nothing that comes in is
// carried (what was on its way before still arrives). The relay prints "port N", the port joiners
// send to, first; on exit one line per joiner and direction, the datagrams lost to faults and to
// outages counted together, and the mean delay of those that passed:
//   joiner 1 to-host in 812 out 733 lost 79 mean-delay 251 ms longest-gap 231 ms
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <vector>

#include "support/link_faults.h"

namespace {

using korva::Duration;
using korva::FaultyLink;
using korva::Instant;
using korva::LinkFaults;
using korva::LinkTally;

// More joiners than a session has machines, so a joiner that comes back still gets through.
constexpr std::size_t kMostJoiners = 8;
// A run longer than this is a mistake, not a measurement.
constexpr long kLongestRunSeconds = 3600;
constexpr std::size_t kLargestDatagram = 65536;

volatile std::sig_atomic_t stopAsked = 0;
extern "C" void askToStop(int) {
  stopAsked = 1;
}
volatile std::sig_atomic_t outagesAsked = 0;
extern "C" void askForOutage(int) {
  outagesAsked = outagesAsked + 1;
}

Instant now() {
  return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

int openSocket(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const sockaddr_in address = loopback(port);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::uint16_t portOf(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

struct Joiner {
  sockaddr_in address{};
  int upstream = -1;  // the socket this joiner's datagrams reach the host from
  FaultyLink toHost;
  FaultyLink toJoiner;
  LinkTally toHostTally;
  LinkTally toJoinerTally;
};

struct Pending {
  Instant at;
  std::uint64_t order;
  std::size_t joiner;
  bool toHost;
  std::shared_ptr<std::vector<std::uint8_t>> bytes;
  bool operator>(const Pending& other) const {
    return at != other.at ? at > other.at : order > other.order;
  }
};

struct Options {
  std::uint16_t hostPort = 0;
  long seconds = 0;
  std::uint64_t seed = 1;
  LinkFaults toHost;
  LinkFaults toJoiner;
  std::size_t onlyJoiner = 0;  // 1..: the faults are this joiner's alone
  long outageSeconds = 0;
  std::size_t outageJoiner = 0;  // 1..: outages cut this joiner alone
};

std::optional<long> wholeNumber(std::string_view text, long least, long most) {
  long value = 0;
  if (text.empty() || text.size() > 18) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < least || value > most) return std::nullopt;
  return value;
}

std::optional<Options> readOptions(int argc, char** argv) {
  Options options;
  bool hostPortGiven = false;
  for (int i = 1; i < argc; i += 2) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) {
      std::cerr << "udp_relay: " << name << " needs a value\n";
      return std::nullopt;
    }
    const std::string_view value = argv[i + 1];
    if (name == "--host-port") {
      const auto port = wholeNumber(value, 1, 65535);
      if (!port) return std::cerr << "udp_relay: --host-port must be 1 to 65535\n", std::nullopt;
      options.hostPort = static_cast<std::uint16_t>(*port);
      hostPortGiven = true;
    } else if (name == "--seconds") {
      const auto seconds = wholeNumber(value, 1, kLongestRunSeconds);
      if (!seconds) return std::cerr << "udp_relay: --seconds must be 1 to 3600\n", std::nullopt;
      options.seconds = *seconds;
    } else if (name == "--seed") {
      const auto seed = wholeNumber(value, 0, 999999999999999999);
      if (!seed) return std::cerr << "udp_relay: --seed must be a whole number\n", std::nullopt;
      options.seed = static_cast<std::uint64_t>(*seed);
    } else if (name == "--to-host" || name == "--to-joiner") {
      const auto faults = korva::parseLinkFaults(value);
      if (!faults) {
        std::cerr << "udp_relay: " << name << " must be LOSS,DELAY,JITTER,DUPLICATION,REORDERING\n";
        return std::nullopt;
      }
      (name == "--to-host" ? options.toHost : options.toJoiner) = *faults;
    } else if (name == "--only-joiner" || name == "--outage-joiner") {
      const auto joiner = wholeNumber(value, 1, static_cast<long>(kMostJoiners));
      if (!joiner) return std::cerr << "udp_relay: " << name << " must be 1 to 8\n", std::nullopt;
      (name == "--only-joiner" ? options.onlyJoiner : options.outageJoiner) =
          static_cast<std::size_t>(*joiner);
    } else if (name == "--outage") {
      const auto seconds = wholeNumber(value, 1, kLongestRunSeconds);
      if (!seconds) return std::cerr << "udp_relay: --outage must be 1 to 3600\n", std::nullopt;
      options.outageSeconds = *seconds;
    } else {
      std::cerr << "udp_relay: unknown option " << name << "\n";
      return std::nullopt;
    }
  }
  if (!hostPortGiven || options.seconds == 0) {
    std::cerr << "usage: udp_relay --host-port P --seconds S [--seed N] [--to-host FAULTS] "
                 "[--to-joiner FAULTS] [--only-joiner J] [--outage SECONDS] [--outage-joiner J]\n";
    return std::nullopt;
  }
  return options;
}

class Relay {
 public:
  Relay(const Options& options, int listening)
      : options_(options), listening_(listening), host_(loopback(options.hostPort)) {}

  void run(Instant until) {
    std::array<std::uint8_t, kLargestDatagram> buffer{};
    while (stopAsked == 0) {
      const Instant current = now();
      if (outagesAsked != outagesBegun_ && options_.outageSeconds > 0) {
        outagesBegun_ = outagesAsked;
        outageUntil_ = current + std::chrono::seconds{options_.outageSeconds};
      }
      while (!pending_.empty() && pending_.top().at <= current) {
        forward(pending_.top());
        pending_.pop();
      }
      if (current >= until) return;
      Instant wake = until;
      if (!pending_.empty()) wake = std::min(wake, pending_.top().at);
      const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(wake - current).count();

      std::vector<pollfd> watched{{listening_, POLLIN, 0}};
      for (const auto& joiner : joiners_) watched.push_back({joiner->upstream, POLLIN, 0});
      const int ready = poll(watched.data(), watched.size(), static_cast<int>(waitMs));
      if (ready <= 0) continue;
      if (watched[0].revents & POLLIN) fromJoiner(buffer);
      for (std::size_t j = 0; j + 1 < watched.size(); ++j) {
        if (watched[j + 1].revents & POLLIN) fromHost(j, buffer);
      }
    }
  }

  void report() const {
    for (std::size_t j = 0; j < joiners_.size(); ++j) {
      line(j, "to-host", joiners_[j]->toHostTally);
      line(j, "to-joiner", joiners_[j]->toJoinerTally);
    }
  }

 private:
  static void line(std::size_t joiner, const char* way, const LinkTally& tally) {
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(tally.longestGap());
    const auto delay = std::chrono::round<std::chrono::milliseconds>(tally.meanDelay());
    std::cout << "joiner " << joiner + 1 << ' ' << way << " in " << tally.in() << " out "
              << tally.out() << " lost " << tally.lostCount() << " mean-delay " << delay.count()
              << " ms longest-gap " << gap.count() << " ms\n";
  }

  void fromJoiner(std::array<std::uint8_t, kLargestDatagram>& buffer) {
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t got = recvfrom(listening_, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &size);
    if (got < 0 || from.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) return;
    const auto joiner = joinerAt(from);
    if (!joiner) return;
    schedule(*joiner, true, buffer, static_cast<std::size_t>(got));
  }

  void fromHost(std::size_t joiner, std::array<std::uint8_t, kLargestDatagram>& buffer) {
    Joiner& j = *joiners_[joiner];
    const ssize_t got = recv(j.upstream, buffer.data(), buffer.size(), 0);
    if (got < 0) return;
    schedule(joiner, false, buffer, static_cast<std::size_t>(got));
  }

  bool cut(std::size_t joiner, Instant at) const {
    return outageUntil_ && at < *outageUntil_ &&
           (options_.outageJoiner == 0 || options_.outageJoiner == joiner + 1);
  }

  void schedule(std::size_t joiner, bool toHost,
                const std::array<std::uint8_t, kLargestDatagram>& buffer, std::size_t size) {
    Joiner& j = *joiners_[joiner];
    LinkTally& tally = toHost ? j.toHostTally : j.toJoinerTally;
    const Instant at = now();
    tally.cameIn();
    const std::vector<Instant> times = cut(joiner, at) ? std::vector<Instant>{}
                                       : toHost        ? j.toHost.pass(at)
                                                       : j.toJoiner.pass(at);
    if (times.empty()) return tally.lost();
    tally.passes(times.front() - at);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(buffer.begin(), buffer.begin() + size);
    for (const Instant time : times) pending_.push({time, order_++, joiner, toHost, bytes});
  }

  std::optional<std::size_t> joinerAt(const sockaddr_in& from) {
    for (std::size_t j = 0; j < joiners_.size(); ++j) {
      if (joiners_[j]->address.sin_port == from.sin_port) return j;
    }
    if (joiners_.size() == kMostJoiners) return std::nullopt;
    const int upstream = openSocket(0);
    if (upstream < 0) return std::nullopt;
    if (connect(upstream, reinterpret_cast<const sockaddr*>(&host_), sizeof host_) != 0) {
      close(upstream);
      return std::nullopt;
    }
    // Each joiner and direction draws its own faults, all from the one seed.
    const std::uint64_t seed = options_.seed * 1000 + joiners_.size() * 2;
    const bool faulty = options_.onlyJoiner == 0 || options_.onlyJoiner == joiners_.size() + 1;
    joiners_.push_back(std::make_unique<Joiner>(
        Joiner{from,
               upstream,
               FaultyLink{faulty ? options_.toHost : LinkFaults{}, seed},
               FaultyLink{faulty ? options_.toJoiner : LinkFaults{}, seed + 1},
               {},
               {}}));
    return joiners_.size() - 1;
  }

  void forward(const Pending& pending) {
    Joiner& j = *joiners_[pending.joiner];
    const auto& bytes = *pending.bytes;
    if (pending.toHost) {
      if (send(j.upstream, bytes.data(), bytes.size(), 0) >= 0) j.toHostTally.wentOut(now());
    } else {
      if (sendto(listening_, bytes.data(), bytes.size(), 0,
                 reinterpret_cast<const sockaddr*>(&j.address), sizeof j.address) >= 0) {
        j.toJoinerTally.wentOut(now());
      }
    }
  }

  const Options& options_;
  int listening_;
  sockaddr_in host_;
  std::vector<std::unique_ptr<Joiner>> joiners_;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> pending_;
  std::uint64_t order_ = 0;
  std::sig_atomic_t outagesBegun_ = 0;
  std::optional<Instant> outageUntil_;
};

}  // namespace

int main(int argc, char** argv) {
  const auto options = readOptions(argc, argv);
  if (!options) return 2;
  const int listening = openSocket(0);
  if (listening < 0) {
    std::cerr << "udp_relay: cannot open a port on 127.0.0.1: " << std::strerror(errno) << "\n";
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = askToStop;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  struct sigaction outage {};
  outage.sa_handler = askForOutage;
  sigaction(SIGUSR1, &outage, nullptr);
  std::cout << "port " << portOf(listening) << std::endl;

  Relay relay(*options, listening);
  relay.run(now() + std::chrono::seconds{options->seconds});
  relay.report();
  return 0;
}
