// A Redis store of one test's own: Debian's redis-server started on a free port of 127.0.0.1
// with a password drawn for it, nothing kept on disk, stopped (and started again on the same
// port) when the test says, and ended with the test, or with the test's program if it dies.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/scratch_folder.h"

namespace korva {

class LocalRedis {
 public:
  // Whether redis-server can be started here (scripts/common.bash installs it for the tests).
  static bool available();

  // Starts it and waits until it answers; throws std::runtime_error, with its log, when it cannot.
  LocalRedis();
  ~LocalRedis();
  LocalRedis(const LocalRedis&) = delete;
  LocalRedis& operator=(const LocalRedis&) = delete;

  std::uint16_t port() const { return port_; }
  const std::string& password() const { return password_; }
  // redis://:PASSWORD@127.0.0.1:PORT
  std::string url() const;

  // Ends it with SIGTERM and waits for it; start() brings it back on the same port, empty.
  void stop();
  void start();
  bool running() const { return pid_ > 0; }

 private:
  bool startOn(std::uint16_t port);

  ScratchFolder folder_{"redis"};
  std::uint16_t port_ = 0;
  std::string password_;
  pid_t pid_ = -1;
};

}  // namespace korva
