// What a fleet manager asks a server over HTTP, the way container platforms probe a service:
// /health, whether its loop still turns (a server that hangs answers 503 and is restarted), and
// /ready, whether it takes machines now (503 while it starts and once it is stopping, so that
// nobody is sent to it). The server's own thread tells it; the web side's thread asks it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/web_answers.h"

namespace korva {

class ServiceProbes final : public WebAnswers {
 public:
  static constexpr std::string_view kHealthPath = "/health";
  static constexpr std::string_view kReadyPath = "/ready";
  using Steady = std::chrono::steady_clock;

  // A loop silent for longer than `aliveLimit` is taken for hung.
  explicit ServiceProbes(std::chrono::milliseconds aliveLimit = std::chrono::seconds{10});

  void ready();
  void alive();
  void stopping();

  std::optional<WebAnswer> answer(std::string_view path) const override;
  // As answer() does, at a moment of the caller's.
  std::optional<WebAnswer> answerAt(std::string_view path, Steady::time_point now) const;

 private:
  std::chrono::milliseconds aliveLimit_;
  std::atomic<std::int64_t> aliveAt_;  // steady clock, nanoseconds
  std::atomic<bool> ready_{false};
  std::atomic<bool> stopping_{false};
};

}  // namespace korva
