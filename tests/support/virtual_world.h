// Several machines in one test on one virtual time. Each machine runs on a thread of its own,
// but only one runs at a time: it runs until it sleeps, and time then jumps to the earliest wake
// of any machine (or of something the test does at a set moment). A run is exactly repeatable,
// and a session of many minutes takes only as long as its computing.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace korva {

// Thrown from a machine's sleep when the world gives up on it, so that it unwinds.
struct WorldStopped {};

class VirtualWorld {
 public:
  using Machine = int;

  VirtualWorld() = default;
  ~VirtualWorld();
  VirtualWorld(const VirtualWorld&) = delete;
  VirtualWorld& operator=(const VirtualWorld&) = delete;

  // A machine whose body runs from the world's start; before run.
  Machine add(std::function<void()> body);
  // Something the test does at a moment, while no machine runs.
  void at(Instant when, std::function<void()> hook);

  // Runs every body to its end. False when `limit` came first: the machines still running are
  // stopped (their sleeps throw WorldStopped).
  bool run(Instant limit);

  Instant now() const;
  // A body's errors (an exception it let out), by machine.
  const std::string& failure(Machine machine) const {
    return entries_.at(static_cast<std::size_t>(machine))->failure;
  }

  // From a body's thread: sleeps until the deadline; with `wakeable`, or until a wake.
  void sleepUntil(Instant deadline, bool wakeable = false);
  // Brings a machine's wakeable sleep forward to `when` (not before now).
  void wake(Machine machine, Instant when);

 private:
  struct Entry {
    std::function<void()> body;
    std::thread thread;
    Instant wakeAt{};
    bool wakeable = false;
    bool done = false;
    std::string failure;
    std::condition_variable yourTurn;  // each machine is woken alone, not with the others
  };
  void bodyOf(Machine machine);
  // With the lock held: hands the turn to `machine` and waits until it gives it back.
  void turn(std::unique_lock<std::mutex>& lock, Machine machine);

  mutable std::mutex mutex_;
  std::condition_variable worldsTurn_;
  Instant now_{};
  Machine running_ = -1;  // -1: the world itself
  bool stopping_ = false;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::multimap<Instant, std::function<void()>> hooks_;
};

// A machine's clock in the world, off the world's time by a fixed amount as real machines' are.
class WorldClock final : public Clock {
 public:
  WorldClock(VirtualWorld& world, Duration offset = {}) : world_(world), offset_(offset) {}
  Instant now() override { return world_.now() + offset_; }
  void sleepUntil(Instant deadline) override { world_.sleepUntil(deadline - offset_); }

 private:
  VirtualWorld& world_;
  Duration offset_;
};

}  // namespace korva
