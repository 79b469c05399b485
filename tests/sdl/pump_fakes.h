// Stand-ins for what the event pump talks to, shared by the SDL backend's tests: window events
// that arrive at set times on a virtual clock, a window that records when it showed its
// picture, and game controllers that open as told.
#pragma once

#include <SDL.h>

#include <chrono>
#include <deque>
#include <initializer_list>
#include <optional>
#include <set>
#include <vector>

#include "platform/headless/virtual_clock.h"
#include "platform/sdl/controller_mapping.h"
#include "platform/sdl/event_pump.h"

namespace korva::test {

inline constexpr Instant kStart{};
inline Instant at(int ms) {
  return kStart + std::chrono::milliseconds{ms};
}

struct TimedEvent {
  int atMs;
  SDL_Event event;
};

// A wait that would never end: the script has nothing left that could end it.
struct WaitedForever {};

// Events that arrive at set times. Waiting moves the virtual clock to the next arrival.
class ScriptedEvents final : public EventSource {
 public:
  explicit ScriptedEvents(VirtualClock& clock) : clock_(clock) {}

  void add(std::initializer_list<TimedEvent> events) {
    script_.insert(script_.end(), events.begin(), events.end());
  }
  void add(const TimedEvent& event) { script_.push_back(event); }
  std::size_t left() const { return script_.size(); }

  bool poll(SDL_Event& event) override {
    if (script_.empty() || at(script_.front().atMs) > clock_.now()) return false;
    return take(event);
  }
  bool wait(SDL_Event& event, std::optional<Instant> deadline) override {
    if (!script_.empty() && (!deadline || at(script_.front().atMs) <= *deadline)) {
      clock_.sleepUntil(at(script_.front().atMs));
      return take(event);
    }
    if (!deadline) throw WaitedForever{};
    clock_.sleepUntil(*deadline);
    return false;
  }

 private:
  bool take(SDL_Event& event) {
    event = script_.front().event;
    script_.pop_front();
    return true;
  }
  VirtualClock& clock_;
  std::deque<TimedEvent> script_;
};

// A window whose picture changes at set moments; it records when it was shown. With no change
// due it is a window that never needs showing.
class FakeScreen final : public Screen {
 public:
  explicit FakeScreen(VirtualClock& clock) : clock_(clock) {}
  void refresh() override {
    if (due_ && clock_.now() >= *due_) {
      shownAt.push_back(clock_.now());
      due_.reset();
      clock_.advance(cost);
    }
  }
  std::optional<Instant> nextRefresh() const override { return due_; }
  bool showsLatestPicture() const override { return !due_; }
  Duration refreshCost() const override { return cost; }
  void redraw() override { ++redraws; }
  void toggleFullScreen() override { ++toggles; }
  void toggleMeter() override { ++meterToggles; }

  // The picture changes, and its refresh slot comes at `when`.
  void changeDueAt(Instant when) { due_ = when; }
  std::vector<Instant> shownAt;
  // How long showing the picture takes; the clock moves on by as much.
  Duration cost{};
  int redraws = 0;
  int toggles = 0;
  int meterToggles = 0;

 private:
  VirtualClock& clock_;
  std::optional<Instant> due_;
};

// Instance ids differ from device indices, as they do once controllers come and go, so mixing
// the two up shows.
inline SDL_JoystickID idOf(int deviceIndex) {
  return 100 + 7 * deviceIndex;
}

// Controllers that open unless marked unusable; none is there until an event announces it.
class FakeControllers final : public ControllerDevices {
 public:
  std::optional<SDL_JoystickID> open(int deviceIndex) override {
    opened.push_back(deviceIndex);
    if (unusable.contains(deviceIndex)) return std::nullopt;
    return idOf(deviceIndex);
  }
  void close(SDL_JoystickID id) override { closed.push_back(id); }

  std::set<int> unusable;
  std::vector<int> opened;
  std::vector<SDL_JoystickID> closed;
};

}  // namespace korva::test
