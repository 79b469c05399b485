// systemd as the service manager: its notify socket (sd_notify), named by NOTIFY_SOCKET in the
// program's environment, and its watchdog (WATCHDOG_USEC). The only code that sees libsystemd.
#pragma once

#include <optional>
#include <string>

#include "platform/service_manager.h"

namespace korva {

class SystemdService final : public ServiceManager {
 public:
  // Reads the environment systemd gives a service; without NOTIFY_SOCKET every word goes
  // nowhere, at no cost.
  SystemdService();

  void ready(const std::string& status) override;
  void status(const std::string& status) override;
  // At most twice in each watchdog limit, as systemd asks.
  void alive() override;
  void stopping(const std::string& status) override;
  std::optional<Duration> watchdogLimit() const override { return watchdog_; }

 private:
  void notify(const std::string& state) const;

  bool told_ = false;  // a manager listens
  std::optional<Duration> watchdog_;
  std::optional<Instant> lastAlive_;
};

}  // namespace korva
