// Game controller events against the key texts of the rider each controller steers.
#include "platform/sdl/controller_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/headless/virtual_clock.h"
#include "platform/keyboard.h"
#include "platform/sdl/event_pump.h"
#include "pump_fakes.h"

namespace korva {
namespace {

using Keys = std::vector<std::string>;

using test::FakeControllers;
using test::idOf;

// For an added device SDL puts the device index in which, not the instance id that every later
// event of that controller carries, so this helper takes a plain int.
SDL_Event added(int deviceIndex) {
  SDL_Event event{};
  event.type = SDL_CONTROLLERDEVICEADDED;
  event.cdevice.which = deviceIndex;
  return event;
}

// A removal names the controller by its instance id, so callers pass idOf(device) rather than the
// index they gave added().
SDL_Event removed(SDL_JoystickID id) {
  SDL_Event event{};
  event.type = SDL_CONTROLLERDEVICEREMOVED;
  event.cdevice.which = id;
  return event;
}

// The type and the state are both set from down, so the event describes a press or a release
// consistently whichever field is read.
SDL_Event button(SDL_JoystickID id, SDL_GameControllerButton which, bool down = true) {
  SDL_Event event{};
  event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  event.cbutton.which = id;
  event.cbutton.button = static_cast<Uint8>(which);
  event.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
  return event;
}

// The value must lie within -32768 to 32767, the range of the Sint16 field. It is taken as an int
// so that results of percent() and negated thresholds can be passed as they are.
SDL_Event axis(SDL_JoystickID id, SDL_GameControllerAxis which, int value) {
  SDL_Event event{};
  event.type = SDL_CONTROLLERAXISMOTION;
  event.caxis.which = id;
  event.caxis.axis = static_cast<Uint8>(which);
  event.caxis.value = static_cast<Sint16>(value);
  return event;
}

// A share of the stick's full travel.
int percent(int share) {
  // Multiplying before dividing keeps the fraction: 45 gives 1474515 / 100 = 14745, where 45 / 100
  // first would give 0. Negative shares truncate toward zero, so -45 gives -14745, the exact
  // mirror.
  return 32767 * share / 100;
}

// Each seat's keys for up, right, down and left: the riders' keys, as the game hands them over.
const ControllerKeys kRiderKeys = {{
    {"w", "d", "s", "a"},
    {"i", "l", "k", "j"},
    {keys::kUp, keys::kRight, keys::kDown, keys::kLeft},
    {"8", "6", "5", "4"},
}};
// The order is up, right, down, left, the same as in each row of kRiderKeys, because the D-pad
// test uses one index for both tables.
const std::array<SDL_GameControllerButton, 4> kDpad = {
    SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT};

// A mapping with controllers 0 .. count - 1 plugged in, in that order.
struct Rig {
  explicit Rig(int count = 1) {
    for (int i = 0; i < count; ++i) mapping.handle(added(i));
  }
  // Plays the events in order and joins the keys they typed into one list. The mapping lives as
  // long as the rig, so a second call continues from the seats and stick positions the first one
  // left.
  Keys feed(const std::vector<SDL_Event>& events) {
    Keys keys;
    for (const SDL_Event& event : events) {
      for (std::string& key : mapping.handle(event)) keys.push_back(std::move(key));
    }
    return keys;
  }
  // Declared before the mapping because members are built in this order, and the mapping goes on
  // using the devices after its construction.
  FakeControllers devices;
  ControllerMapping mapping{devices, kRiderKeys};
};

TEST(ControllerMapping, DpadTypesItsRidersSteeringKeys) {
  Rig rig{4};
  for (int rider = 1; rider <= 4; ++rider) {
    const SDL_JoystickID id = idOf(rider - 1);
    ASSERT_EQ(rig.mapping.seatOf(id), rider);
    for (std::size_t way = 0; way < kDpad.size(); ++way) {
      // The D-pad way picks the column and the rider the row, so rider 3 with way 3 expects
      // keys::kLeft.
      const auto expected = kRiderKeys[static_cast<std::size_t>(rider - 1)][way];
      EXPECT_EQ(rig.feed({button(id, kDpad[way])}), Keys{expected})
          << "rider " << rider << ", D-pad way " << way;
      // A release must type nothing, or one push of the D-pad would steer twice.
      EXPECT_EQ(rig.feed({button(id, kDpad[way], false)}), Keys{}) << "release, rider " << rider;
    }
  }
}

// The moves are played in order into one fresh rig. Each move changes a single axis and the other
// keeps its last value, so {kY, -60%} followed by {kX, 80%} ends with the stick up and right.
struct StickCase {
  const char* name;
  std::vector<std::pair<SDL_GameControllerAxis, int>> moves;
  Keys expected;  // rider 1's keys
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; without it
// a failing case would be printed as raw bytes.
void PrintTo(const StickCase& c, std::ostream* out) {
  *out << c.name;
}

constexpr auto kX = SDL_CONTROLLER_AXIS_LEFTX;
// SDL's vertical axis grows downward, so a negative kY value is a push up and expects "w".
constexpr auto kY = SDL_CONTROLLER_AXIS_LEFTY;
// This is a stick threshold, not the key text keys::kEnter. A push of exactly kEnter types a key
// and one less does not; once held, the direction lasts down to exactly kLeave and is let go at
// kLeave - 1.
constexpr int kEnter = ControllerMapping::kStickEnter;
constexpr int kLeave = ControllerMapping::kStickLeave;

// A held direction yields to the other axis only when that one leads clearly. With up at 60%,
// right at 62% changes nothing, nor does 64% against 58%, but 65% against 50% types "d". From rest
// there is no such margin to beat: the first axis past the threshold decides. Returning the old
// axis to 0 after a turn types nothing more, as in "w", "d". The full travel case covers -32768,
// whose magnitude does not fit in 16 bits.
const StickCase kStickCases[] = {
    {"UpIsScreenUp", {{kY, percent(-45)}}, {"w"}},
    {"Right", {{kX, percent(45)}}, {"d"}},
    {"Down", {{kY, percent(45)}}, {"s"}},
    {"Left", {{kX, percent(-45)}}, {"a"}},
    {"InsideTheDeadZone", {{kY, percent(-35)}, {kX, percent(35)}, {kY, percent(20)}}, {}},
    {"JustShortOfTheDeadZoneEdge", {{kY, -(kEnter - 1)}, {kX, kEnter - 1}}, {}},
    {"AtTheDeadZoneEdge", {{kY, -kEnter}}, {"w"}},
    {"HeldAndWobblingTypesOnce",
     {{kY, percent(-45)}, {kY, percent(-100)}, {kY, percent(-60)}, {kX, percent(20)}},
     {"w"}},
    {"EasedBackAboveTheReleasePointStaysHeld",
     {{kY, percent(-45)}, {kY, -kLeave}, {kY, percent(-45)}},
     {"w"}},
    {"LetGoAndPushedAgain", {{kY, percent(-45)}, {kY, 0}, {kY, percent(-45)}}, {"w", "w"}},
    {"EasedUnderTheReleasePointAndPushedAgain",
     {{kY, percent(-45)}, {kY, -(kLeave - 1)}, {kY, percent(-45)}},
     {"w", "w"}},
    {"ANewDirectionTypesANewKey", {{kY, percent(-60)}, {kX, percent(80)}, {kY, 0}}, {"w", "d"}},
    {"Reversal", {{kY, percent(-60)}, {kY, percent(60)}}, {"w", "s"}},
    {"FullTravelBothWays", {{kY, -32768}, {kY, 32767}}, {"w", "s"}},
    {"DominantAxisDecidesFromRest", {{kX, percent(35)}, {kY, percent(-45)}}, {"w"}},
    {"DominantAxisDecidesFromRestSideways", {{kY, percent(-35)}, {kX, percent(45)}}, {"d"}},
    {"ADiagonalKeepsItsFirstHeading",
     {{kY, percent(-60)}, {kX, percent(62)}, {kY, percent(-58)}, {kX, percent(64)}},
     {"w"}},
    {"ADiagonalLeaningClearlyOverTurns",
     {{kY, percent(-50)}, {kX, percent(50)}, {kX, percent(65)}},
     {"w", "d"}},
    {"OtherSticksAndTriggersSteerNothing",
     {{SDL_CONTROLLER_AXIS_RIGHTX, 32767},
      {SDL_CONTROLLER_AXIS_RIGHTY, -32768},
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767},
      {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767}},
     {}},
};

class StickTest : public testing::TestWithParam<StickCase> {};

// The whole key list is compared, so a repeated key fails the case just as a missing one does.
TEST_P(StickTest, TypesOneKeyPerNewDirection) {
  Rig rig;
  std::vector<SDL_Event> events;
  for (const auto& [which, value] : GetParam().moves) events.push_back(axis(idOf(0), which, value));
  EXPECT_EQ(rig.feed(events), GetParam().expected);
}

// The case name becomes part of the test name, so names in the table must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(LeftStick, StickTest, testing::ValuesIn(kStickCases),
                         [](const auto& param) { return std::string{param.param.name}; });

TEST(ControllerMapping, StickSteersTheControllersOwnRider) {
  Rig rig{3};
  // The same push from the first controller would type "a", so the arrow key shows that the
  // event's id chose the row.
  EXPECT_EQ(rig.feed({axis(idOf(2), kX, percent(-70))}), Keys{keys::kLeft});
  EXPECT_EQ(rig.feed({axis(idOf(1), kY, percent(70))}), Keys{"k"});
}

// Any other button is a key for the waits; the report needs one queued, which must steer nobody.
TEST(ControllerMapping, ButtonsAreEnterAndBackIsEscape) {
  const std::pair<SDL_GameControllerButton, std::string> cases[] = {
      {SDL_CONTROLLER_BUTTON_A, keys::kEnter},
      {SDL_CONTROLLER_BUTTON_B, keys::kEnter},
      {SDL_CONTROLLER_BUTTON_X, keys::kEnter},
      {SDL_CONTROLLER_BUTTON_Y, keys::kEnter},
      {SDL_CONTROLLER_BUTTON_START, keys::kEnter},
      {SDL_CONTROLLER_BUTTON_GUIDE, keys::kEnter},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, keys::kEnter},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, keys::kEnter},
      {SDL_CONTROLLER_BUTTON_MISC1, keys::kEnter},
      {SDL_CONTROLLER_BUTTON_BACK, keys::kEscape},
  };
  // One rig serves all the cases, so each press is followed by its release before the next button
  // is tried.
  Rig rig;
  for (const auto& [which, expected] : cases) {
    EXPECT_EQ(rig.feed({button(idOf(0), which)}), Keys{expected}) << "button " << which;
    EXPECT_EQ(rig.feed({button(idOf(0), which, false)}), Keys{}) << "release " << which;
  }
}

// Controllers coming and going, and the rider each one steers afterwards.
TEST(ControllerMapping, ControllersTakeTheLowestFreeRider) {
  // Lies outside the devices 0 to 6 that the loop looks up, so an empty seat never matches one of
  // them.
  constexpr int kNone = -1;
  // Each step acts on the seats the earlier ones left, so the order of the table matters.
  struct Step {
    const char* what;
    SDL_Event event;
    // The device index seated at riders 1 to 4.
    std::array<int, 4> seated;
    // Whether the step adds an entry to devices.opened. That is not the same as gaining a seat:
    // the repeated and the unusable device are both opened and neither changes the seating.
    bool opens;
    int closes;  // the device let go of
  };
  // Device 4 takes rider 2 because device 1 left that seat, while device 3 stays at rider 3.
  // Device 6 finds all four seats taken, and it is not seated by itself when device 0 leaves; it
  // needs a second announcement to get rider 1.
  const Step steps[] = {
      {"first", added(0), {0, kNone, kNone, kNone}, true, kNone},
      {"second", added(1), {0, 1, kNone, kNone}, true, kNone},
      {"announced twice", added(1), {0, 1, kNone, kNone}, true, kNone},
      {"unusable", added(2), {0, 1, kNone, kNone}, true, kNone},
      {"third", added(3), {0, 1, 3, kNone}, true, kNone},
      {"second leaves", removed(idOf(1)), {0, kNone, 3, kNone}, false, 1},
      {"leaving again", removed(idOf(1)), {0, kNone, 3, kNone}, false, kNone},
      {"a device index is no instance id", removed(3), {0, kNone, 3, kNone}, false, kNone},
      {"next takes the freed rider", added(4), {0, 4, 3, kNone}, true, kNone},
      {"fourth", added(5), {0, 4, 3, 5}, true, kNone},
      {"fifth finds none free and is left closed", added(6), {0, 4, 3, 5}, false, kNone},
      {"first leaves", removed(idOf(0)), {kNone, 4, 3, 5}, false, 0},
      {"fifth again", added(6), {6, 4, 3, 5}, true, kNone},
  };
  FakeControllers devices;
  devices.unusable = {2};
  ControllerMapping mapping{devices, kRiderKeys};
  for (const Step& step : steps) {
    // The logs grow over the whole run, so their sizes are noted first to judge only what this
    // step adds.
    const std::size_t opensBefore = devices.opened.size();
    const std::size_t closesBefore = devices.closed.size();
    EXPECT_EQ(mapping.handle(step.event), Keys{}) << step.what;
    // Every device is looked up after every step, so one that is absent from the row must have no
    // seat at all.
    for (int device = 0; device <= 6; ++device) {
      const auto seat = std::find(step.seated.begin(), step.seated.end(), device);
      std::optional<int> rider;
      if (seat != step.seated.end()) rider = static_cast<int>(seat - step.seated.begin()) + 1;
      EXPECT_EQ(mapping.seatOf(idOf(device)), rider) << step.what << ", device " << device;
    }
    EXPECT_EQ(devices.opened.size(), opensBefore + (step.opens ? 1u : 0u)) << step.what;
    // The ids are compared as a list, so closing the wrong controller or closing one twice fails
    // the step.
    std::vector<SDL_JoystickID> closed{
        devices.closed.begin() + static_cast<std::ptrdiff_t>(closesBefore), devices.closed.end()};
    std::vector<SDL_JoystickID> closedExpected;
    if (step.closes != kNone) closedExpected.push_back(idOf(step.closes));
    EXPECT_EQ(closed, closedExpected) << step.what;
  }
}

TEST(ControllerMapping, ALeftControllerIsSilentAndItsSuccessorStartsAtRest) {
  Rig rig;
  // Held hard right as it is unplugged.
  EXPECT_EQ(rig.feed({axis(idOf(0), kX, 32767)}), Keys{"d"});
  // No event brings the stick back to the middle first, so whatever was held has to be forgotten
  // on removal.
  rig.feed({removed(idOf(0))});
  EXPECT_EQ(rig.feed({button(idOf(0), SDL_CONTROLLER_BUTTON_A), axis(idOf(0), kY, -32768)}),
            Keys{});
  rig.feed({added(1)});
  ASSERT_EQ(rig.mapping.seatOf(idOf(1)), 1);
  // If full right had been carried over from the old controller, it would outweigh 45% up and no
  // "w" would be typed.
  EXPECT_EQ(rig.feed({axis(idOf(1), kY, percent(-45))}), Keys{"w"});
}

// The title's wait ends at a controller, and the key it typed is queued for the game.
TEST(ControllerMapping, AControllerEndsTheWaitForAKey) {
  // leftOver counts the scripted events the wait did not take, and queued is what pollKey() hands
  // out afterwards, without the Enter from before the wait.
  struct Case {
    const char* name;
    std::vector<SDL_Event> arriving;
    std::size_t leftOver;
    Keys queued;
  };
  const SDL_JoystickID pad = idOf(0);
  const Case cases[] = {
      {"a button",
       {button(pad, SDL_CONTROLLER_BUTTON_A), button(pad, SDL_CONTROLLER_BUTTON_X)},
       1,
       {keys::kEnter}},
      {"the D-pad", {button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT)}, 0, {"a"}},
      {"Back", {button(pad, SDL_CONTROLLER_BUTTON_BACK)}, 0, {keys::kEscape}},
      {"the stick", {axis(pad, kX, percent(90))}, 0, {"d"}},
      {"not a release or a stick at rest",
       {button(pad, SDL_CONTROLLER_BUTTON_A, false), axis(pad, kY, percent(20)),
        button(pad, SDL_CONTROLLER_BUTTON_B)},
       0,
       {keys::kEnter}},
  };
  for (const Case& c : cases) {
    VirtualClock clock;
    test::ScriptedEvents events{clock};
    test::FakeScreen screen{clock};
    FakeControllers devices;
    EventPump pump{events, screen, clock, devices, kRiderKeys};
    // Plugged in and pressed before the wait: neither ends it.
    events.add({{0, added(0)}, {0, button(pad, SDL_CONTROLLER_BUTTON_Y)}});
    // Events arrive one millisecond apart from 10 ms on. In the first case A ends the wait at 10
    // ms, so X, due at 11 ms, is the one left over.
    int arrivesAtMs = 10;
    for (const SDL_Event& event : c.arriving) events.add({arrivesAtMs++, event});
    pump.waitKey();
    EXPECT_EQ(events.left(), c.leftOver) << c.name;
    Keys queued;
    // An empty string from pollKey() means that no key is queued, which ends the loop.
    for (std::string key = pump.pollKey(); !key.empty(); key = pump.pollKey()) {
      queued.push_back(key);
    }
    queued.erase(queued.begin());  // the press from before the wait, Enter
    EXPECT_EQ(queued, c.queued) << c.name;
  }
}

}  // namespace
}  // namespace korva
