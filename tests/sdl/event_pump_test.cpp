// The keyboard and clock waits of the SDL backend, fed with scripted events on a virtual clock.
#include "platform/sdl/event_pump.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/program_control.h"
#include "pump_fakes.h"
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

using test::at;
using test::FakeControllers;
using test::FakeScreen;
using test::ScriptedEvents;
using test::TimedEvent;

using Keys = std::vector<std::string>;

// One pump on its own clock, script and screen.
struct Rig {
  // Drains the pump until pollKey hands back an empty string. Polling does not move the clock, so
  // the result holds just the keys that had arrived by the current virtual time. Arrow and
  // function key texts start with a zero character but are two characters long, so they do not end
  // the loop.
  Keys pollAll() {
    Keys keys;
    for (std::string key = pump.pollKey(); !key.empty(); key = pump.pollKey()) keys.push_back(key);
    return keys;
  }

  // Members are built in declaration order: the script and the screen keep a reference to the
  // clock, and the pump is given all of the others, so the clock has to stay first and the pump
  // last.
  VirtualClock clock;
  ScriptedEvents events{clock};
  FakeScreen screen{clock};
  FakeControllers controllers;
  EventPump pump{events, screen, clock, controllers, ControllerKeys{}};
};

// The expected end times below are plain milliseconds, so the pump's grace is repeated here as an
// int. The assertion stops the build if the two drift apart.
constexpr int kGraceMs = 50;
static_assert(EventPump::kTextGrace == milliseconds{kGraceMs});

// The a is there when the wait begins, so it is queued without ending it. The b going down at 10
// does end it, but the return is held until its character arrives at 12. Both events of c at 500
// stay in the script.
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
    // Rows must be in rising time order, because the script looks only at its front event when it
    // decides what has arrived.
    std::vector<TimedEvent> after;
    int endMs;
    Keys queued;
  };
  // With q going down at 10 and no text after it, the wait gives up at 10 + 50 = 60. When the text
  // comes at 15 it returns there, before r at 20. A held x still types through its text event, yet
  // its repeat at 10 and release at 20 leave the wait running until Escape at 30.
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
    // The clock still stands at the end of the wait, so keys scripted for later cannot slip into
    // this list.
    EXPECT_EQ(rig.pollAll(), c.queued) << c.name;
  }
}

// Shift and F11 put nothing in the key queue, and a letter going down does not either. The text
// event at 31 is what ends this wait, one millisecond after the key itself.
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

// This is where it differs from waitKey: a key that has already arrived satisfies the wait, so the
// clock stays at 0 and Left at 40 is not reached.
TEST(EventPump, WaitForTypedKeyReturnsAtOnceWhenAKeyWaits) {
  Rig rig;
  rig.events.add({{0, keyDown(SDLK_RIGHT)}, {40, keyDown(SDLK_LEFT)}});
  rig.pump.waitForTypedKey();
  EXPECT_EQ(rig.clock.now(), at(0));
  EXPECT_EQ(rig.pollAll(), Keys{keys::kRight});
}

// Up is due at 10 while the clock stays at 0, so the second poll comes back empty and the event
// remains in the script.
TEST(EventPump, PollNeverWaits) {
  Rig rig;
  rig.events.add({{0, keyDown(SDLK_ESCAPE)}, {10, keyDown(SDLK_UP)}});
  EXPECT_EQ(rig.pump.pollKey(), keys::kEscape);
  EXPECT_EQ(rig.pump.pollKey(), "");
  EXPECT_EQ(rig.clock.now(), at(0));
  EXPECT_EQ(rig.events.left(), 1u);
}

// All five events arrive together. The first Enter carries the Alt modifier and switches the
// window, its repeat must not switch it back, and the last Enter, without the modifier, is an
// ordinary key again.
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

constexpr Uint16 kAlt = KMOD_LALT;
// The scancode follows the chosen key, so one helper serves both Alt keys.
SDL_Event altDown(SDL_Keycode alt = SDLK_LALT) {
  return keyDown(alt, alt == SDLK_LALT ? SDL_SCANCODE_LALT : SDL_SCANCODE_RALT, kAlt);
}
// A fresh press, not a repeat, so each one switches the window even while Alt stays down.
SDL_Event enterWithAlt() {
  return keyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, kAlt);
}

// Alt+Enter is no key press, and Alt alone is one only once it has come up without another key.
TEST(EventPump, AltCountsForWaitKeyOnlyWhenItComesUpAlone) {
  // There is no field for queued keys because none of these rows types anything; the loop expects
  // an empty queue for each.
  struct Case {
    const char* name;
    std::vector<TimedEvent> after;
    int endMs;
    int toggles;
  };
  // F11 serves as the ending key because it counts as a press but has no text to wait for, so the
  // wait ends exactly at its time. A lone Alt cannot count when it goes down, as Enter may still
  // follow; its release decides, at 40 in the plain rows. Another key or a loss of focus in
  // between takes that meaning from the release.
  const Case cases[] = {
      {"Alt+Enter switches the window and the wait goes on",
       {{10, altDown()},
        {12, enterWithAlt()},
        {14, keyUp(SDLK_RETURN)},
        {16, keyUp(SDLK_LALT)},
        {30, keyDown(SDLK_F11)}},
       30,
       1},
      {"Alt+Enter twice with Alt held",
       {{10, altDown()},
        {12, enterWithAlt()},
        {14, keyUp(SDLK_RETURN)},
        {16, enterWithAlt()},
        {18, keyUp(SDLK_RETURN)},
        {20, keyUp(SDLK_LALT)},
        {30, keyDown(SDLK_F11)}},
       30,
       2},
      {"a lone Alt ends it as it comes up", {{10, altDown()}, {40, keyUp(SDLK_LALT)}}, 40, 0},
      {"a lone right Alt too", {{10, altDown(SDLK_RALT)}, {40, keyUp(SDLK_RALT)}}, 40, 0},
      {"Alt held with another key ends it at that key",
       {{10, altDown()}, {20, keyDown(SDLK_F11, SDL_SCANCODE_F11, kAlt)}, {40, keyUp(SDLK_LALT)}},
       20,
       0},
      {"Alt let go after the window lost the focus is no key (Alt+Tab)",
       {{10, altDown()},
        {12, windowEvent(SDL_WINDOWEVENT_FOCUS_LOST)},
        {14, keyUp(SDLK_LALT)},
        {30, keyDown(SDLK_F11)}},
       30,
       0},
      {"Alt repeating while held is still alone",
       {{10, altDown()}, {300, keyRepeat(SDLK_LALT, kAlt)}, {350, keyUp(SDLK_LALT)}},
       350,
       0},
  };
  for (const Case& c : cases) {
    Rig rig;
    for (const TimedEvent& e : c.after) rig.events.add(e);
    rig.pump.waitKey();
    EXPECT_EQ(rig.clock.now(), at(c.endMs)) << c.name;
    EXPECT_EQ(rig.screen.toggles, c.toggles) << c.name;
    EXPECT_EQ(rig.pollAll(), Keys{}) << c.name << ": Alt, Alt+Enter and F11 type nothing";
  }
}

// The title and a stop message wait for any key, the report for a typed one: Alt+Enter ends none
// of them, and each still ends at the key after it.
TEST(EventPump, AltEnterEndsNoWait) {
  // Each way of waiting is wrapped as a function so that all of them run against the same script
  // on a fresh rig.
  const std::pair<const char*, std::function<void(EventPump&)>> waits[] = {
      {"title (waitKey)", [](EventPump& p) { p.waitKey(); }},
      {"report (waitForTypedKey)", [](EventPump& p) { p.waitForTypedKey(); }},
      {"stop message (discard, then waitKey)",
       [](EventPump& p) {
         // Nothing has arrived at time 0, so the discard finds no key here and must not disturb
         // the Alt+Enter handling that follows.
         p.discardTypedKeys();
         p.waitKey();
       }},
  };
  for (const auto& [name, wait] : waits) {
    Rig rig;
    // The a and its text share the time 30, so a wait that ends on the key going down and one that
    // ends on the typed character finish at the same moment.
    rig.events.add({{10, altDown()},
                    {12, enterWithAlt()},
                    {14, keyUp(SDLK_RETURN)},
                    {16, keyUp(SDLK_LALT)},
                    {30, keyDown(SDLK_a)},
                    {30, textInput("a")}});
    wait(rig.pump);
    EXPECT_EQ(rig.clock.now(), at(30)) << name;
    EXPECT_EQ(rig.screen.toggles, 1) << name;
    EXPECT_EQ(rig.pollAll(), Keys{"a"}) << name;
  }
}

// F3 alone switches the meter over the picture and is no key: it ends no wait and types
// nothing. With a modifier it is a key as any other F key is.
TEST(EventPump, F3SwitchesTheMeterAndIsNoKey) {
  struct Case {
    const char* name;
    std::vector<TimedEvent> events;
    int endMs;
    int meterToggles;
    Keys typed;
  };
  const Case cases[] = {
      {"F3 twice, then a letter",
       {{10, keyDown(SDLK_F3, SDL_SCANCODE_F3)},
        {12, keyUp(SDLK_F3)},
        {20, keyDown(SDLK_F3, SDL_SCANCODE_F3)},
        {22, keyUp(SDLK_F3)},
        {30, keyDown(SDLK_a)},
        {30, textInput("a")}},
       30,
       2,
       {"a"}},
      {"F3 held repeats nothing",
       {{10, keyDown(SDLK_F3, SDL_SCANCODE_F3)},
        {300, keyRepeat(SDLK_F3)},
        {320, keyUp(SDLK_F3)},
        {330, keyDown(SDLK_a)},
        {330, textInput("a")}},
       330,
       1,
       {"a"}},
      {"Shift+F3 is a key and switches nothing",
       {{10, keyDown(SDLK_F3, SDL_SCANCODE_F3, KMOD_LSHIFT)}},
       10,
       0,
       {std::string{keys::kF3}}},
  };
  for (const Case& c : cases) {
    Rig rig;
    for (const TimedEvent& e : c.events) rig.events.add(e);
    rig.pump.waitKey();
    EXPECT_EQ(rig.clock.now(), at(c.endMs)) << c.name;
    EXPECT_EQ(rig.screen.meterToggles, c.meterToggles) << c.name;
    EXPECT_EQ(rig.pollAll(), c.typed) << c.name;
  }
}

// The 101 presses arrive before the first poll, and only as many as the queue's capacity come out.
// Escape was the last of them, so a full queue must give up some other key and keep the newest
// one.
TEST(EventPump, EscapeAfterABurstThatFillsTheBufferIsStillPolled) {
  Rig rig;
  for (int i = 0; i < 100; ++i) rig.events.add({{0, keyDown(SDLK_DOWN)}});
  rig.events.add({{0, keyDown(SDLK_ESCAPE)}});
  const Keys polled = rig.pollAll();
  // This has to be an ASSERT: back() on an unexpectedly empty list would be undefined.
  ASSERT_EQ(polled.size(), KeyQueue::kCapacity);
  EXPECT_EQ(polled.back(), keys::kEscape);
}

TEST(EventPump, WaitUntilShownReturnsWhenTheWindowShowsThePicture) {
  Rig rig;
  rig.pump.waitUntilShown();
  EXPECT_EQ(rig.clock.now(), at(0)) << "nothing to show: at once";

  // Up at 5 arrives during the wait and is queued without ending it. The picture's slot at 16 ends
  // it, so Down at 30 has not arrived yet.
  rig.screen.changeDueAt(at(16));
  rig.events.add({{5, keyDown(SDLK_UP)}, {30, keyDown(SDLK_DOWN)}});
  rig.pump.waitUntilShown();
  EXPECT_EQ(rig.clock.now(), at(16));
  EXPECT_EQ(rig.screen.shownAt, std::vector<Instant>{at(16)});
  EXPECT_EQ(rig.pollAll(), Keys{keys::kUp}) << "keys typed meanwhile are kept, later ones wait";
}

// The quit at 5 comes before the picture's slot at 16, so the clock must stop at 5: the exception
// leaves the wait at once and does not let the picture finish first.
TEST(EventPump, AQuitWhileWaitingForThePictureStopsTheProgram) {
  Rig rig;
  rig.screen.changeDueAt(at(16));
  rig.events.add({{5, eventOfType(SDL_QUIT)}});
  EXPECT_THROW(rig.pump.waitUntilShown(), ProgramExit);
  EXPECT_EQ(rig.clock.now(), at(5));
}

TEST(EventPump, WindowChangesAskForTheWholePictureAgain) {
  Rig rig;
  rig.events.add({{0, windowEvent(SDL_WINDOWEVENT_EXPOSED)},
                  {0, windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED)},
                  {0, windowEvent(SDL_WINDOWEVENT_FOCUS_LOST)},
                  {0, eventOfType(SDL_RENDER_DEVICE_RESET)}});
  // One poll takes in all four events, though none is a key. Exposure, size change and device
  // reset ask for a redraw each; losing the focus does not, hence three.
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
    // Escape at 40 ends the two key waits at the same time as the sleep's own deadline, so one set
    // of expectations fits all three.
    rig.events.add({{40, keyDown(SDLK_ESCAPE)}});
    rig.screen.changeDueAt(at(5));
    wait(rig.pump);
    EXPECT_EQ(rig.screen.shownAt, std::vector<Instant>{at(5)}) << name;
    EXPECT_EQ(rig.clock.now(), at(40)) << name;
  }
}

// A sleep ends on time: a picture that would take longer to show than the sleep has left is
// shown straight after it instead (at the next poll or sleep), never in a way that makes it late.
TEST(EventPump, ASleepIsNotMadeLateByShowingThePicture) {
  struct Case {
    const char* name;
    int dueMs;
    int costMs;
    int sleepToMs;
    std::vector<Instant> shownDuringTheSleep;
  };
  // The picture is shown if its slot plus its cost does not pass the end of the sleep: 5 + 5 = 10
  // just fits, while 5 + 6 = 11 and 0 + 11 = 11 do not.
  const Case cases[] = {
      {"room to show it", 5, 2, 10, {at(5)}},
      {"just room", 5, 5, 10, {at(5)}},
      {"no room", 5, 6, 10, {}},
      {"due already, no room", 0, 11, 10, {}},
  };
  for (const Case& c : cases) {
    Rig rig;
    // The fake screen moves the clock on by this much when it shows the picture, so a wrong
    // decision would appear as a late end of the sleep.
    rig.screen.cost = milliseconds{c.costMs};
    rig.screen.changeDueAt(at(c.dueMs));
    rig.pump.sleepUntil(at(c.sleepToMs));
    EXPECT_EQ(rig.clock.now(), at(c.sleepToMs)) << c.name;
    EXPECT_EQ(rig.screen.shownAt, c.shownDuringTheSleep) << c.name;
    rig.pump.pollKey();
    // Showing clears the due time in the fake, so a size of one means the poll shows a postponed
    // picture and does not repeat one already shown.
    EXPECT_EQ(rig.screen.shownAt.size(), 1u) << c.name << ": shown by the next poll at the latest";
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
      // A try block is used instead of EXPECT_THROW because the exit status is checked too.
      // ADD_FAILURE does not leave the test, so the remaining pairs of stop and wait still run.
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
