// The health and readiness a server answers.
#include "platform/service_probes.h"

#include <string>

namespace korva {
namespace {

std::int64_t ticks(ServiceProbes::Steady::time_point at) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

}  // namespace

ServiceProbes::ServiceProbes(std::chrono::milliseconds aliveLimit)
    : aliveLimit_(aliveLimit), aliveAt_(ticks(Steady::now())) {}

void ServiceProbes::ready() {
  alive();
  ready_.store(true);
}

void ServiceProbes::alive() {
  aliveAt_.store(ticks(Steady::now()), std::memory_order_relaxed);
}

void ServiceProbes::stopping() {
  stopping_.store(true);
}

std::optional<WebAnswer> ServiceProbes::answer(std::string_view path) const {
  return answerAt(path, Steady::now());
}

std::optional<WebAnswer> ServiceProbes::answerAt(std::string_view path,
                                                 Steady::time_point now) const {
  if (path == kHealthPath) {
    const auto silent = std::chrono::nanoseconds{ticks(now) - aliveAt_.load()};
    if (silent > aliveLimit_) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(silent).count();
      return WebAnswer{
          503, "hung: the server's loop has not turned for " + std::to_string(seconds) + " s\n"};
    }
    return WebAnswer{200, "alive\n"};
  }
  if (path == kReadyPath) {
    if (stopping_.load()) return WebAnswer{503, "stopping\n"};
    if (!ready_.load()) return WebAnswer{503, "starting\n"};
    return WebAnswer{200, "ready\n"};
  }
  return std::nullopt;
}

}  // namespace korva
