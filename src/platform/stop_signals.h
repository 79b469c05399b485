// The signals that ask the program to stop (an interrupt, a termination, the terminal hanging
// up, the reader of its output gone), taken as requests the game answers at its next wait rather
// than left to kill it, so that a session keeps what it has played.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/clock.h"

namespace korva {

class StopSignals {
 public:
  // Blocks SIGINT, SIGTERM, SIGHUP and SIGPIPE in the calling thread, and so in every thread it
  // starts from now on, and watches for them on a thread of its own: make it before any other
  // thread.
  StopSignals();
  // Stops watching, and the signals kill the program again.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first of the signals to arrive, or 0 while none has.
  int caught() const { return caught_.load(); }
  // The exit status of a command-line program a signal ended: 128 and the signal's number.
  int exitStatus() const { return 128 + caught(); }

  // Called on the watching thread when a signal arrives (at once, when one already has), to
  // wake a wait that would not end by itself; nothing for an empty function.
  void setWake(std::function<void()> wake);

 private:
  void watch();

  std::atomic<int> caught_{0};
  std::atomic<bool> stopping_{false};
  std::mutex wakeMutex_;
  std::function<void()> wake_;
  std::thread watcher_;
};

// Wakes the waits with `wake` while it lives.
class StopSignalWake {
 public:
  StopSignalWake(StopSignals& signals, std::function<void()> wake) : signals_(signals) {
    signals_.setWake(std::move(wake));
  }
  ~StopSignalWake() { signals_.setWake({}); }
  StopSignalWake(const StopSignalWake&) = delete;
  StopSignalWake& operator=(const StopSignalWake&) = delete;

 private:
  StopSignals& signals_;
};

// A clock that ends the program at its next sleep once a stop signal has arrived, with the exit
// status a command-line program has when a signal ends it: for the runs with no window, whose
// every wait (a step, the bonus count, a look at the network) sleeps on their clock.
class SignalStopClock final : public Clock {
 public:
  SignalStopClock(Clock& clock, const StopSignals& signals) : clock_(clock), signals_(signals) {}
  Instant now() override { return clock_.now(); }
  void sleepUntil(Instant deadline) override;

 private:
  void stopIfSignalled() const;

  Clock& clock_;
  const StopSignals& signals_;
};

}  // namespace korva
