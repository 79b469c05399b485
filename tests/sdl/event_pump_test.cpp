// The keyboard and clock waits of the SDL backend, fed with scripted events on a virtual clock.
#include "platform/sdl/event_pump.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless/virtual_clock.h"
#include "platform/program_control.h"
#include "sdl_events.h"

namespace korva {
namespace {

using std::chrono::milliseconds;
using test::eventOfType;
using test::keyDown;
using test::keyRepeat;
using test::keyUp;
using test::textInput;
using test::windowEvent;

using Keys = std::vector<std::string>;

const Instant kStart{};
Instant at(int ms) {
  return kStart + milliseconds{ms};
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

// A window whose picture changes at set moments; it records when it was shown.
class FakeScreen final : public Screen {
 public:
  explicit FakeScreen(VirtualClock& clock) : clock_(clock) {}
  void refresh() override {
    if (due_ && clock_.now() >= *due_) {
      shownAt.push_back(clock_.now());
      due_.reset();
    }
  }
  std::optional<Instant> nextRefresh() const override { return due_; }
  void redraw() override { ++redraws; }
  void toggleFullScreen() override { ++toggles; }

  void changeDueAt(Instant when) { due_ = when; }
  std::vector<Instant> shownAt;
  int redraws = 0;
  int toggles = 0;

 private:
  VirtualClock& clock_;
  std::optional<Instant> due_;
};

// A machine with no game controller plugged in.
class NoControllers final : public ControllerDevices {
 public:
  std::optional<SDL_JoystickID> open(int) override { return std::nullopt; }
  void close(SDL_JoystickID) override {}
};

// One pump on its own clock, script and screen.
struct Rig {
  Keys pollAll() {
    Keys keys;
    for (std::string key = pump.pollKey(); !key.empty(); key = pump.pollKey()) keys.push_back(key);
    return keys;
  }

  VirtualClock clock;
  ScriptedEvents events{clock};
  FakeScreen screen{clock};
  NoControllers controllers;
  EventPump pump{events, screen, clock, controllers, ControllerKeys{}};
};

constexpr int kGraceMs = 50;
static_assert(EventPump::kTextGrace == milliseconds{kGraceMs});

TEST(EventPump, WaitKeyIgnoresKeysTypedBeforeAndKeepsEveryKeyQueued) {
  Rig rig;
  rig.events.add({{0, keyDown(SDLK_a)},
                  {0, textInput("a")},
                  {10, keyDown(SDLK_b)},
                  {12, textInput("b")},
                  {500, keyDown(SDLK_c)},
                  {500, textInput("c")}});
  rig.pump.waitKey();
  EXPECT_EQ(rig.clock.now(), at(12));
  EXPECT_EQ(rig.pollAll(), (Keys{"a", "b"}));
  EXPECT_EQ(rig.events.left(), 2u);
}

// What happens after the call decides when waitKey returns and what it leaves queued.
TEST(EventPump, WaitKeyEndsAtTheNextKeyGoingDown) {
  struct Case {
    const char* name;
    std::vector<TimedEvent> after;
    int endMs;
    Keys queued;
  };
  const Case cases[] = {
      {"shift alone ends it and types nothing", {{10, keyDown(SDLK_LSHIFT)}}, 10, {}},
      {"an arrow is queued at once", {{10, keyDown(SDLK_UP)}}, 10, {keys::kUp}},
      {"repeats and releases do not count",
       {{10, keyRepeat(SDLK_x)},
        {10, textInput("x")},
        {20, keyUp(SDLK_x)},
        {30, keyDown(SDLK_ESCAPE)}},
       30,
       {"x", keys::kEscape}},
      {"a character that never comes is not waited for long",
       {{10, keyDown(SDLK_q)}},
       10 + kGraceMs,
       {}},
      {"only the ending key's character is waited for",
       {{10, keyDown(SDLK_q)}, {15, textInput("q")}, {20, keyDown(SDLK_r)}, {21, textInput("r")}},
       15,
       {"q"}},
  };
  for (const Case& c : cases) {
    Rig rig;
    for (const TimedEvent& e : c.after) rig.events.add({e});
    rig.pump.waitKey();
    EXPECT_EQ(rig.clock.now(), at(c.endMs)) << c.name;
    EXPECT_EQ(rig.pollAll(), c.queued) << c.name;
  }
}

TEST(EventPump, WaitForTypedKeyWaitsForAQueuedKeyOnly) {
  Rig rig;
  rig.events.add({{10, keyDown(SDLK_LSHIFT)},
                  {20, keyDown(SDLK_F11)},
                  {30, keyDown(SDLK_a)},
                  {31, textInput("a")}});
  rig.pump.waitForTypedKey();
  EXPECT_EQ(rig.clock.now(), at(31));
  EXPECT_EQ(rig.pollAll(), Keys{"a"});
}

TEST(EventPump, WaitForTypedKeyReturnsAtOnceWhenAKeyWaits) {
  Rig rig;
  rig.events.add({{0, keyDown(SDLK_RIGHT)}, {40, keyDown(SDLK_LEFT)}});
  rig.pump.waitForTypedKey();
  EXPECT_EQ(rig.clock.now(), at(0));
  EXPECT_EQ(rig.pollAll(), Keys{keys::kRight});
}

TEST(EventPump, PollNeverWaits) {
  Rig rig;
  rig.events.add({{0, keyDown(SDLK_ESCAPE)}, {10, keyDown(SDLK_UP)}});
  EXPECT_EQ(rig.pump.pollKey(), keys::kEscape);
  EXPECT_EQ(rig.pump.pollKey(), "");
  EXPECT_EQ(rig.clock.now(), at(0));
  EXPECT_EQ(rig.events.left(), 1u);
}

TEST(EventPump, AltEnterSwitchesTheWindowOnceAndIsNoKey) {
  Rig rig;
  rig.events.add({{0, keyDown(SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT)},
                  {0, keyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT)},
                  {0, keyRepeat(SDLK_RETURN, KMOD_LALT)},
                  {0, keyUp(SDLK_RETURN)},
                  {0, keyDown(SDLK_RETURN, SDL_SCANCODE_RETURN)}});
  EXPECT_EQ(rig.pollAll(), Keys{keys::kEnter});
  EXPECT_EQ(rig.screen.toggles, 1);
}

TEST(EventPump, WindowChangesAskForTheWholePictureAgain) {
  Rig rig;
  rig.events.add({{0, windowEvent(SDL_WINDOWEVENT_EXPOSED)},
                  {0, windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED)},
                  {0, windowEvent(SDL_WINDOWEVENT_FOCUS_LOST)},
                  {0, eventOfType(SDL_RENDER_DEVICE_RESET)}});
  rig.pump.pollKey();
  EXPECT_EQ(rig.screen.redraws, 3);
}

// Every wait shows a changed picture at its refresh slot instead of holding it back until the
// wait is over.
TEST(EventPump, WaitsShowAChangedPictureWhenItsSlotComes) {
  const std::pair<const char*, std::function<void(EventPump&)>> waits[] = {
      {"sleepUntil", [](EventPump& p) { p.sleepUntil(at(40)); }},
      {"waitKey", [](EventPump& p) { p.waitKey(); }},
      {"waitForTypedKey", [](EventPump& p) { p.waitForTypedKey(); }},
  };
  for (const auto& [name, wait] : waits) {
    Rig rig;
    rig.events.add({{40, keyDown(SDLK_ESCAPE)}});
    rig.screen.changeDueAt(at(5));
    wait(rig.pump);
    EXPECT_EQ(rig.screen.shownAt, std::vector<Instant>{at(5)}) << name;
    EXPECT_EQ(rig.clock.now(), at(40)) << name;
  }
}

// The close button and the system's quit request stop the program from inside any wait.
TEST(EventPump, QuitStopsTheProgramFromAnyWait) {
  const std::pair<const char*, SDL_Event> stops[] = {
      {"quit", eventOfType(SDL_QUIT)},
      {"close button", windowEvent(SDL_WINDOWEVENT_CLOSE)},
  };
  // A poll only sees what has arrived; the waits must notice a stop arriving while they block.
  struct Wait {
    const char* name;
    int stopAtMs;
    std::function<void(EventPump&)> run;
  };
  const Wait waits[] = {
      {"pollKey", 0, [](EventPump& p) { p.pollKey(); }},
      {"waitKey", 5, [](EventPump& p) { p.waitKey(); }},
      {"waitForTypedKey", 5, [](EventPump& p) { p.waitForTypedKey(); }},
      {"sleepUntil", 5, [](EventPump& p) { p.sleepUntil(at(1000)); }},
  };
  for (const auto& [stopName, stop] : stops) {
    for (const auto& [waitName, stopAtMs, wait] : waits) {
      Rig rig;
      rig.events.add({{stopAtMs, stop}});
      try {
        wait(rig.pump);
        ADD_FAILURE() << waitName << " went on after " << stopName;
      } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, 0) << waitName << " after " << stopName;
      }
    }
  }
}

}  // namespace
}  // namespace korva
