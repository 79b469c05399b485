// What a program run as a system service tells the service manager that started it: that it is
// ready (its sockets bound), that it is still alive (for a watchdog that restarts a program that
// hangs), that it is stopping, and a line of status. Nothing goes anywhere when no manager
// asked to be told.
#pragma once

#include <optional>
#include <string>

#include "platform/clock.h"

namespace korva {

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;
  virtual void ready(const std::string& status) = 0;
  virtual void status(const std::string& status) = 0;
  // The program is alive: told the manager at most as often as its watchdog needs to hear it.
  virtual void alive() = 0;
  virtual void stopping(const std::string& status) = 0;
  // How long the manager's watchdog waits for a word before it takes the program for hung; none
  // when it keeps no watch.
  virtual std::optional<Duration> watchdogLimit() const = 0;
};

// A manager that hears nothing: for a program not run as a service.
class NoServiceManager final : public ServiceManager {
 public:
  void ready(const std::string&) override {}
  void status(const std::string&) override {}
  void alive() override {}
  void stopping(const std::string&) override {}
  std::optional<Duration> watchdogLimit() const override { return std::nullopt; }
};

}  // namespace korva
