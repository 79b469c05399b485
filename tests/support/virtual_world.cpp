// Turns on virtual time.
#include "support/virtual_world.h"

#include <algorithm>
#include <exception>

namespace korva {

// Lets the machines' threads run strictly by turns under one mutex: `running_` holds the machine
// whose turn it is, or -1 for the loop in run. That loop picks the unfinished machine with the
// earliest `wakeAt`, moves `now_` up to it and hands over the turn, which comes back when the body
// sleeps or ends. Hooks run on run's own thread between turns. Machines must be added before run,
// since it starts the threads from `entries_`.
VirtualWorld::~VirtualWorld() {
  for (auto& entry : entries_) {
    if (entry->thread.joinable()) entry->thread.join();
  }
}

VirtualWorld::Machine VirtualWorld::add(std::function<void()> body) {
  auto entry = std::make_unique<Entry>();
  entry->body = std::move(body);
  entries_.push_back(std::move(entry));
  return static_cast<Machine>(entries_.size() - 1);
}

void VirtualWorld::at(Instant when, std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  hooks_.emplace(when, std::move(hook));
}

Instant VirtualWorld::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void VirtualWorld::bodyOf(Machine machine) {
  Entry& entry = *entries_[static_cast<std::size_t>(machine)];
  {
    std::unique_lock lock(mutex_);
    entry.yourTurn.wait(lock, [&] { return running_ == machine; });
  }
  if (!stopping_) {
    try {
      entry.body();
    } catch (const WorldStopped&) {
      // The world gave up on this machine.
    } catch (const std::exception& error) {
      entry.failure = error.what();
    } catch (...) {
      entry.failure = "an exception that is no std::exception";
    }
  }
  std::lock_guard lock(mutex_);
  // Marked done before the turn goes back, so that run does not pick an ended thread again.
  entry.done = true;
  running_ = -1;
  worldsTurn_.notify_one();
}

void VirtualWorld::turn(std::unique_lock<std::mutex>& lock, Machine machine) {
  running_ = machine;
  entries_[static_cast<std::size_t>(machine)]->yourTurn.notify_one();
  worldsTurn_.wait(lock, [&] { return running_ == -1; });
}

bool VirtualWorld::run(Instant limit) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    entries_[i]->wakeAt = now_;
    entries_[i]->thread = std::thread([this, i] { bodyOf(static_cast<Machine>(i)); });
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    Entry* next = nullptr;
    Machine nextMachine = -1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      Entry& entry = *entries_[i];
      if (entry.done) continue;
      // Strictly earlier, so among equal wakes the machine added first goes first and the order
      // repeats from run to run.
      if (next == nullptr || entry.wakeAt < next->wakeAt) {
        next = &entry;
        nextMachine = static_cast<Machine>(i);
      }
    }
    if (next == nullptr) break;
    if (!hooks_.empty() && hooks_.begin()->first <= next->wakeAt) {
      auto hook = std::move(hooks_.begin()->second);
      now_ = std::max(now_, hooks_.begin()->first);
      hooks_.erase(hooks_.begin());
      // A hook may call now, at or wake, which take this same mutex. The choice is then made
      // afresh, as the hook may have brought a wake forward.
      lock.unlock();
      hook();
      lock.lock();
      continue;
    }
    if (next->wakeAt > limit) {
      stopping_ = true;
      break;
    }
    now_ = std::max(now_, next->wakeAt);
    turn(lock, nextMachine);
  }
  // Each machine still running is woken once more, to find the world stopping.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i]->done) turn(lock, static_cast<Machine>(i));
  }
  lock.unlock();
  for (auto& entry : entries_) entry->thread.join();
  return !stopping_;
}

void VirtualWorld::sleepUntil(Instant deadline, bool wakeable) {
  std::unique_lock lock(mutex_);
  const Machine self = running_;
  if (stopping_) throw WorldStopped{};
  Entry& entry = *entries_[static_cast<std::size_t>(self)];
  // A deadline already past becomes now: at 10, sleeping until 4 gives 10, and the turn is still
  // given up.
  entry.wakeAt = std::max(deadline, now_);
  entry.wakeable = wakeable;
  running_ = -1;
  worldsTurn_.notify_one();
  entry.yourTurn.wait(lock, [&] { return running_ == self; });
  entry.wakeable = false;
  if (stopping_) throw WorldStopped{};
}

void VirtualWorld::wake(Machine machine, Instant when) {
  std::lock_guard lock(mutex_);
  Entry& entry = *entries_[static_cast<std::size_t>(machine)];
  if (entry.done || !entry.wakeable) return;
  // Only ever earlier, but not before now: at 40, a sleep until 50 woken for 30 ends at 40, and
  // woken for 70 it stays at 50.
  entry.wakeAt = std::max(now_, std::min(entry.wakeAt, when));
}

}  // namespace korva
