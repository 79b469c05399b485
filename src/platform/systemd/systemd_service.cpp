// Words to systemd.
#include "platform/systemd/systemd_service.h"

#include <systemd/sd-daemon.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace korva {
namespace {

Instant steadyNow() {
  return Instant{
      std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch())};
}

// One line, as systemd shows it: no new line may end the assignment early.
std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

SystemdService::SystemdService() {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  told_ = socket != nullptr && *socket != '\0';
  std::uint64_t usec = 0;
  if (told_ && sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
    watchdog_ = std::chrono::microseconds{usec};
  }
}

void SystemdService::notify(const std::string& state) const {
  if (told_) sd_notify(0, state.c_str());
}

void SystemdService::ready(const std::string& status) {
  notify("READY=1\nSTATUS=" + oneLine(status));
  lastAlive_ = steadyNow();
}

void SystemdService::status(const std::string& status) {
  notify("STATUS=" + oneLine(status));
}

void SystemdService::alive() {
  if (!watchdog_) return;
  const Instant now = steadyNow();
  if (lastAlive_ && now - *lastAlive_ < *watchdog_ / 2) return;
  lastAlive_ = now;
  notify("WATCHDOG=1");
}

void SystemdService::stopping(const std::string& status) {
  notify("STOPPING=1\nSTATUS=" + oneLine(status));
}

}  // namespace korva
