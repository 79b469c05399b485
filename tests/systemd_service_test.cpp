// The words to systemd, heard on a notify socket of the test's own (no systemd needed): ready,
// a status, the watchdog at most twice in its limit, stopping; and nothing where no manager
// listens.
#include "platform/systemd/systemd_service.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_folder.h"

namespace korva {
namespace {

using namespace std::chrono_literals;

// A datagram socket bound where NOTIFY_SOCKET points while it lives, with WATCHDOG_USEC set.
class NotifySocket {
 public:
  NotifySocket(const ScratchFolder& folder, std::optional<long> watchdogUsec) {
    const std::string path = (folder / "notify").string();
    socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bound_ = ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::setenv("NOTIFY_SOCKET", path.c_str(), 1);
    if (watchdogUsec) {
      ::setenv("WATCHDOG_USEC", std::to_string(*watchdogUsec).c_str(), 1);
    } else {
      ::unsetenv("WATCHDOG_USEC");
    }
    ::unsetenv("WATCHDOG_PID");
  }
  ~NotifySocket() {
    ::unsetenv("NOTIFY_SOCKET");
    ::unsetenv("WATCHDOG_USEC");
    ::close(socket_);
  }
  bool bound() const { return bound_; }

  // Every datagram that has come, without waiting for more than `longest` for the first.
  std::vector<std::string> heard(std::chrono::milliseconds longest = 200ms) {
    std::vector<std::string> all;
    pollfd watched{socket_, POLLIN, 0};
    int wait = static_cast<int>(longest.count());
    while (::poll(&watched, 1, wait) > 0) {
      std::array<char, 4096> bytes{};
      const ssize_t got = ::recv(socket_, bytes.data(), bytes.size(), 0);
      if (got <= 0) break;
      all.emplace_back(bytes.data(), static_cast<std::size_t>(got));
      wait = 0;
    }
    return all;
  }

 private:
  int socket_ = -1;
  bool bound_ = false;
};

TEST(SystemdService, TellsReadyStatusAndStoppingOnItsSocket) {
  ScratchFolder folder("notify");
  NotifySocket socket(folder, std::nullopt);
  ASSERT_TRUE(socket.bound());
  SystemdService service;
  EXPECT_FALSE(service.watchdogLimit());
  service.ready("serving on port 25800");
  service.status("3 sessions, 9 machines\nand a second line");
  service.alive();  // no watchdog: nothing
  service.stopping("stopping: ending 3 sessions");
  const std::vector<std::string> expected = {
      "READY=1\nSTATUS=serving on port 25800",
      "STATUS=3 sessions, 9 machines and a second line",
      "STOPPING=1\nSTATUS=stopping: ending 3 sessions",
  };
  EXPECT_EQ(socket.heard(), expected);
}

TEST(SystemdService, FeedsTheWatchdogAtMostTwiceInItsLimit) {
  ScratchFolder folder("notify");
  NotifySocket socket(folder, 400'000);
  ASSERT_TRUE(socket.bound());
  SystemdService service;
  ASSERT_TRUE(service.watchdogLimit());
  EXPECT_EQ(*service.watchdogLimit(), 400ms);
  service.ready("ready");
  // Told ready just now: the loop's many turns soon after say nothing more.
  for (int turn = 0; turn < 100; ++turn) service.alive();
  EXPECT_EQ(socket.heard(50ms), std::vector<std::string>{"READY=1\nSTATUS=ready"});
  // Half the limit later, one word; then again nothing until the next half.
  std::this_thread::sleep_for(210ms);
  for (int turn = 0; turn < 100; ++turn) service.alive();
  EXPECT_EQ(socket.heard(50ms), std::vector<std::string>{"WATCHDOG=1"});
  for (int turn = 0; turn < 100; ++turn) service.alive();
  EXPECT_TRUE(socket.heard(20ms).empty());
}

TEST(SystemdService, SaysNothingWhereNoManagerListens) {
  ScratchFolder folder("notify");
  NotifySocket socket(folder, 400'000);
  ::unsetenv("NOTIFY_SOCKET");
  SystemdService service;
  EXPECT_FALSE(service.watchdogLimit()) << "a watchdog nobody can be told of is none";
  service.ready("ready");
  service.alive();
  service.stopping("stopping");
  EXPECT_TRUE(socket.heard(50ms).empty());
}

}  // namespace
}  // namespace korva
