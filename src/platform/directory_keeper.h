// Keeps a server's entry in the shared directory, on a thread of its own so that a slow or lost
// store never holds up the server's sessions: it announces what the server last told it a few
// times in each lifetime of an entry (and soon after any change), takes the fleet's listing
// every few seconds, and when the store is lost it says so, tries again until the store is back,
// and then announces everything again. The server's own thread tells it what the server is, and
// makes the calls a machine waits on (a seat, a code looked up) on a connection of their own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/directory.h"

namespace korva {

class DirectoryKeeper {
 public:
  struct Timing {
    // Well inside the entry's lifetime, so that two renewals may be lost before it lapses.
    std::chrono::milliseconds renewEvery{5000};
    std::chrono::milliseconds listEvery{2000};
    std::chrono::milliseconds retryEvery{2000};
    // Changes that come together are told together.
    std::chrono::milliseconds changeDelay{20};
  };

  // Opens its connections at once. A store that turns the server away throws DirectoryRefused
  // (the server should not start); one out of reach is only said (news()), and tried again.
  DirectoryKeeper(DirectoryAccess& access, Timing timing);
  // Withdraws the server's entry and its sessions (as far as the store answers in time).
  ~DirectoryKeeper();
  DirectoryKeeper(const DirectoryKeeper&) = delete;
  DirectoryKeeper& operator=(const DirectoryKeeper&) = delete;

  // What the server is now, with every session it holds. Sessions whose revision grew since the
  // last announcement, and those no longer here, go out within the change delay; all of them at
  // each renewal.
  void tell(const DirectoryServer& server, const std::vector<DirectorySession>& sessions);

  // Whether the store answered the last call.
  bool reachable() const;
  // The fleet's last listing, none while the store is out of reach.
  std::optional<DirectoryListing> listing() const;
  // Makes a call on the server's own connection; false when the store is out of reach (the call
  // is not made) or was lost during it, which the keeper then tries again from its thread.
  bool call(const std::function<void(Directory&)>& what);
  // The lines for the server's log since it last asked: the store lost, refusing, back.
  std::vector<std::string> news();

 private:
  void run();
  // Each returns false when the store was lost on the way.
  bool connect();
  bool announce(bool everything);
  bool takeListing();
  void lost(const std::string& why);
  void say(const std::string& line);

  DirectoryAccess& access_;
  const Timing timing_;
  const std::string shown_;

  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool reachable_ = false;
  bool saidLost_ = false;
  std::optional<DirectoryServer> server_;
  std::map<std::string, DirectorySession> sessions_;
  // Of each session the store has: the revision it was last told.
  std::map<std::string, std::uint64_t> told_;
  bool changed_ = false;
  std::chrono::steady_clock::time_point changedAt_;
  std::optional<DirectoryListing> listing_;
  std::vector<std::string> news_;

  // The keeper's own connection is its thread's alone; the server's is handed over under its
  // lock.
  std::unique_ptr<Directory> own_;
  std::mutex callLock_;
  std::unique_ptr<Directory> forCalls_;

  std::thread thread_;
};

}  // namespace korva
