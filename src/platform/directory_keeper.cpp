// The keeper of a server's entry in the directory, and its thread.
#include "platform/directory_keeper.h"

#include <algorithm>
#include <utility>

namespace korva {
namespace {

using Steady = std::chrono::steady_clock;

// "2 s", "0.5 s".
std::string secondsText(std::chrono::milliseconds time) {
  const long long ms = time.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
}

}  // namespace

DirectoryKeeper::DirectoryKeeper(DirectoryAccess& access, Timing timing)
    : access_(access), timing_(timing), shown_(access.shown()) {
  try {
    own_ = access_.open();
    forCalls_ = access_.open();
    reachable_ = true;
  } catch (const DirectoryOutOfReach& error) {
    own_.reset();
    forCalls_.reset();
    lost(error.what());
  }
  thread_ = std::thread([this] { run(); });
}

DirectoryKeeper::~DirectoryKeeper() {
  {
    std::lock_guard hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void DirectoryKeeper::say(const std::string& line) {
  std::lock_guard hold(lock_);
  news_.push_back(line);
}

std::vector<std::string> DirectoryKeeper::news() {
  std::lock_guard hold(lock_);
  return std::exchange(news_, {});
}

bool DirectoryKeeper::reachable() const {
  std::lock_guard hold(lock_);
  return reachable_;
}

std::optional<DirectoryListing> DirectoryKeeper::listing() const {
  std::lock_guard hold(lock_);
  return listing_;
}

void DirectoryKeeper::tell(const DirectoryServer& server,
                           const std::vector<DirectorySession>& sessions) {
  {
    std::lock_guard hold(lock_);
    bool changed = !server_ || server_->sessions != server.sessions ||
                   server_->machines != server.machines || sessions.size() != sessions_.size();
    std::map<std::string, DirectorySession> now;
    for (const DirectorySession& session : sessions) {
      const auto before = sessions_.find(session.code);
      if (before == sessions_.end() || before->second.revision != session.revision) changed = true;
      now.emplace(session.code, session);
    }
    server_ = server;
    sessions_ = std::move(now);
    if (!changed || changed_) return;
    changed_ = true;
    changedAt_ = Steady::now();
  }
  wake_.notify_all();
}

bool DirectoryKeeper::call(const std::function<void(Directory&)>& what) {
  std::lock_guard hold(callLock_);
  if (!forCalls_ || !reachable()) return false;
  try {
    what(*forCalls_);
    return true;
  } catch (const DirectoryOutOfReach& error) {
    forCalls_.reset();
    lost(error.what());
  } catch (const DirectoryRefused& error) {
    forCalls_.reset();
    lost(error.what());
  }
  wake_.notify_all();
  return false;
}

void DirectoryKeeper::lost(const std::string& why) {
  std::lock_guard hold(lock_);
  reachable_ = false;
  listing_.reset();
  // What the store had of this server may be gone with it: all of it is told again once back.
  told_.clear();
  if (!saidLost_) {
    saidLost_ = true;
    news_.push_back("lost the directory: " + why +
                    "; serving this server's own sessions, and trying again every " +
                    secondsText(timing_.retryEvery));
  }
}

bool DirectoryKeeper::connect() {
  try {
    auto own = access_.open();
    auto forCalls = access_.open();
    own_ = std::move(own);
    {
      std::lock_guard hold(callLock_);
      forCalls_ = std::move(forCalls);
    }
    return true;
  } catch (const DirectoryOutOfReach& error) {
    lost(error.what());
  } catch (const DirectoryRefused& error) {
    lost(error.what());
  }
  return false;
}

bool DirectoryKeeper::announce(bool everything) {
  DirectoryServer server;
  std::vector<DirectorySession> sessions;
  std::vector<std::string> gone;
  std::map<std::string, std::uint64_t> told;
  {
    std::lock_guard hold(lock_);
    if (!server_) return true;
    server = *server_;
    changed_ = false;
    for (const auto& [code, session] : sessions_) {
      const auto before = told_.find(code);
      if (everything || before == told_.end() || before->second != session.revision) {
        sessions.push_back(session);
      }
      told.emplace(code, session.revision);
    }
    for (const auto& [code, revision] : told_) {
      if (sessions_.count(code) == 0) gone.push_back(code);
    }
  }
  try {
    own_->announce(server, sessions, gone);
  } catch (const DirectoryOutOfReach& error) {
    lost(error.what());
    return false;
  } catch (const DirectoryRefused& error) {
    lost(error.what());
    return false;
  }
  std::lock_guard hold(lock_);
  told_ = std::move(told);
  return true;
}

bool DirectoryKeeper::takeListing() {
  std::string version;
  {
    std::lock_guard hold(lock_);
    if (!server_) return true;
    version = server_->gameVersion;
  }
  try {
    DirectoryListing listing = own_->listing(version);
    std::lock_guard hold(lock_);
    listing_ = std::move(listing);
    return true;
  } catch (const DirectoryOutOfReach& error) {
    lost(error.what());
  } catch (const DirectoryRefused& error) {
    lost(error.what());
  }
  return false;
}

void DirectoryKeeper::run() {
  Steady::time_point renewAt = Steady::now();
  Steady::time_point listAt = Steady::now();
  Steady::time_point retryAt = Steady::now() + timing_.retryEvery;
  std::unique_lock hold(lock_);
  while (!stopping_) {
    const Steady::time_point now = Steady::now();
    if (!reachable_) {
      if (now >= retryAt) {
        hold.unlock();
        const bool back = connect();
        hold.lock();
        retryAt = Steady::now() + timing_.retryEvery;
        if (back) {
          reachable_ = true;
          if (saidLost_) {
            news_.push_back("the directory at " + shown_ + " is back: registering again");
          }
          saidLost_ = false;
          // Everything at once, then the fleet's listing.
          renewAt = now;
          listAt = now;
          continue;
        }
      }
      wake_.wait_until(hold, retryAt);
      continue;
    }
    const bool renew = now >= renewAt;
    const bool change = changed_ && now >= changedAt_ + timing_.changeDelay;
    if (renew || change) {
      hold.unlock();
      const bool kept = announce(renew);
      hold.lock();
      if (renew) renewAt = Steady::now() + timing_.renewEvery;
      if (!kept) {
        retryAt = Steady::now();
        continue;
      }
    }
    if (Steady::now() >= listAt && reachable_) {
      hold.unlock();
      const bool listed = takeListing();
      hold.lock();
      listAt = Steady::now() + timing_.listEvery;
      if (!listed) {
        retryAt = Steady::now();
        continue;
      }
    }
    if (!reachable_) {
      // A call on the server's connection lost the store meanwhile: try again at once.
      retryAt = Steady::now();
      continue;
    }
    Steady::time_point next = std::min(renewAt, listAt);
    if (changed_) next = std::min(next, changedAt_ + timing_.changeDelay);
    wake_.wait_until(hold, next);
  }
  // Stopping: the server's entry goes at once rather than lapsing.
  if (reachable_ && server_ && own_) {
    const std::string id = server_->id;
    std::vector<std::string> codes;
    for (const auto& [code, session] : sessions_) codes.push_back(code);
    hold.unlock();
    try {
      own_->withdraw(id, codes);
    } catch (const DirectoryOutOfReach&) {
      // It lapses by itself within its lifetime.
    } catch (const DirectoryRefused&) {
    }
  }
}

}  // namespace korva
