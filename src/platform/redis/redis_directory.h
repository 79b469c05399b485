// The servers' shared directory kept in Redis: each call one Lua script run whole in the store
// (directory_scripts), over a connection of its own.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/directory.h"
#include "platform/directory_address.h"
#include "platform/redis/redis_link.h"

namespace korva {

class RedisDirectory final : public Directory {
 public:
  // Connects at once; throws DirectoryOutOfReach or DirectoryRefused. Every key begins with
  // `prefix`, so that fleets can share a store.
  RedisDirectory(const DirectoryAddress& address, DirectoryLifetimes lifetimes,
                 std::chrono::milliseconds timeout, std::string prefix);

  void announce(const DirectoryServer& server, const std::vector<DirectorySession>& sessions,
                const std::vector<std::string>& gone) override;
  void withdraw(const std::string& serverId, const std::vector<std::string>& codes) override;
  DirectoryListing listing(const std::string& gameVersion) override;
  DirectorySeat quickPlay(const DirectoryAsk& ask) override;
  DirectorySeat newSessionElsewhere(const DirectoryAsk& ask) override;
  DirectoryFind find(const std::string& serverId, const std::string& code) override;
  DirectoryArrival arrive(const std::string& serverId, const std::string& code,
                          const std::string& address, int placed, std::uint64_t revision) override;

 private:
  // The arguments every script begins with, then the call's own.
  std::vector<std::string> arguments(std::initializer_list<std::string> own) const;
  DirectorySeat seat(const RedisScript& script, const DirectoryAsk& ask);
  std::string nonce();

  RedisLink link_;
  DirectoryLifetimes lifetimes_;
  std::string prefix_;
  std::string shown_;
  std::uint64_t seatsHeld_ = 0;
};

// Opens the store's connections for the server, each one a RedisDirectory.
class RedisDirectoryAccess final : public DirectoryAccess {
 public:
  // The commands' time limit holds for connecting and for each call.
  static constexpr std::chrono::milliseconds kTimeout{500};

  RedisDirectoryAccess(DirectoryAddress address, DirectoryLifetimes lifetimes,
                       std::string prefix = "korva:", std::chrono::milliseconds timeout = kTimeout);
  std::unique_ptr<Directory> open() override;
  std::string shown() const override { return address_.shown(); }

 private:
  DirectoryAddress address_;
  DirectoryLifetimes lifetimes_;
  std::string prefix_;
  std::chrono::milliseconds timeout_;
};

}  // namespace korva
