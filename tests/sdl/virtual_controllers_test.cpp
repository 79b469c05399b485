// Game controllers through SDL's own event path: virtual pads plugged in, pressed and unplugged
// while the SDL keyboard (the event pump on SDL's real queue, the dummy video driver, no
// window) turns them into the riders' keys.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/controller_keys.h"
#include "platform/key_texts.h"
#include "platform/sdl/controller_devices.h"
#include "platform/sdl/event_pump.h"
#include "platform/sdl/sdl_platform.h"
#include "pump_fakes.h"

namespace korva {
namespace {

using Keys = std::vector<std::string>;

// Every game controller button and the left stick, button i being the controller's button i.
SDL_VirtualJoystickDesc padDescription() {
  SDL_VirtualJoystickDesc pad{};
  pad.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  pad.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  pad.naxes = 2;
  pad.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
  pad.button_mask = (1u << pad.nbuttons) - 1;
  pad.axis_mask = (1u << SDL_CONTROLLER_AXIS_LEFTX) | (1u << SDL_CONTROLLER_AXIS_LEFTY);
  pad.name = "Korva test pad";
  return pad;
}

// One virtual pad, held open by the test to press its buttons.
class VirtualPad {
 public:
  VirtualPad() {
    const SDL_VirtualJoystickDesc description = padDescription();
    const int index = SDL_JoystickAttachVirtualEx(&description);
    if (index < 0) throw std::runtime_error(SDL_GetError());
    joystick_ = SDL_JoystickOpen(index);
    if (joystick_ == nullptr) throw std::runtime_error(SDL_GetError());
    id_ = SDL_JoystickInstanceID(joystick_);
  }
  ~VirtualPad() { unplug(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  void set(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
  }
  void stick(int x, int y) {
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(x));
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, static_cast<Sint16>(y));
  }
  // Device indices move as pads come and go; the instance id stays.
  void unplug() {
    if (joystick_ == nullptr) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
      if (SDL_JoystickGetDeviceInstanceID(index) == id_) SDL_JoystickDetachVirtual(index);
    }
  }

 private:
  SDL_Joystick* joystick_ = nullptr;
  SDL_JoystickID id_ = -1;
};

// SDL with no window, its controller support, and the pump on SDL's own queue.
class VirtualControllers : public testing::Test {
 protected:
  static SdlLibrary* startSdl() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    return new SdlLibrary;
  }

  // Takes every event SDL has (the pads' changes come in as SDL pumps its events), and gives
  // the keys they typed.
  Keys typed() {
    Keys keys;
    for (std::string key = pump.pollKey(); !key.empty(); key = pump.pollKey()) keys.push_back(key);
    return keys;
  }
  // A press and a release, each taken in its own look at the queue as a player's would be.
  Keys tap(VirtualPad& pad, SDL_GameControllerButton button) {
    pad.set(button, true);
    Keys keys = typed();
    pad.set(button, false);
    const Keys released = typed();
    keys.insert(keys.end(), released.begin(), released.end());
    return keys;
  }

  std::unique_ptr<SdlLibrary> sdl{startSdl()};
  VirtualClock clock;
  SdlEventSource events;
  test::FakeScreen screen{clock};
  SdlControllerDevices devices;
  EventPump pump{events, screen, clock, devices, controllerKeysFromSteering()};
};

TEST_F(VirtualControllers, EachPadTypesItsRidersKeysInOrderAndBackIsEscape) {
  VirtualPad first;
  VirtualPad second;
  EXPECT_EQ(typed(), Keys{});
  EXPECT_EQ(tap(first, SDL_CONTROLLER_BUTTON_DPAD_UP), Keys{"w"});
  EXPECT_EQ(tap(second, SDL_CONTROLLER_BUTTON_DPAD_LEFT), Keys{"j"});
  EXPECT_EQ(tap(first, SDL_CONTROLLER_BUTTON_DPAD_RIGHT), Keys{"d"});
  EXPECT_EQ(tap(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN), Keys{"s"});
  EXPECT_EQ(tap(second, SDL_CONTROLLER_BUTTON_DPAD_DOWN), Keys{"k"});
  // The stick past its dead zone types its way once, until it points another way.
  second.stick(0, -30000);
  EXPECT_EQ(typed(), Keys{"i"});
  second.stick(0, -31000);
  EXPECT_EQ(typed(), Keys{});
  second.stick(30000, 0);
  EXPECT_EQ(typed(), Keys{"l"});
  // Presses that wait in SDL's queue come out in the order they were made, whatever the
  // buttons' numbers.
  for (const auto button : {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_UP,
                            SDL_CONTROLLER_BUTTON_DPAD_LEFT}) {
    first.set(button, true);
    SDL_PumpEvents();
    first.set(button, false);
    SDL_PumpEvents();
  }
  EXPECT_EQ(typed(), (Keys{"d", "w", "a"}));
  EXPECT_EQ(tap(first, SDL_CONTROLLER_BUTTON_A), Keys{std::string{keys::kEnter}});
  EXPECT_EQ(tap(second, SDL_CONTROLLER_BUTTON_BACK), Keys{std::string{keys::kEscape}});
}

TEST_F(VirtualControllers, AFifthPadWaitsUntilItIsPluggedInAgainOnceARiderIsFree) {
  std::vector<std::unique_ptr<VirtualPad>> pads;
  for (int pad = 0; pad < 5; ++pad) pads.push_back(std::make_unique<VirtualPad>());
  EXPECT_EQ(typed(), Keys{});
  // Rider 4 is the digits' rider.
  EXPECT_EQ(tap(*pads[3], SDL_CONTROLLER_BUTTON_DPAD_UP), Keys{"8"});
  EXPECT_EQ(tap(*pads[4], SDL_CONTROLLER_BUTTON_DPAD_UP), Keys{});
  EXPECT_EQ(tap(*pads[4], SDL_CONTROLLER_BUTTON_BACK), Keys{});

  // Rider 2's pad goes: its rider is free, but the fifth pad still has none...
  pads[1]->unplug();
  EXPECT_EQ(typed(), Keys{});
  EXPECT_EQ(tap(*pads[4], SDL_CONTROLLER_BUTTON_DPAD_UP), Keys{});
  // ...until it is plugged in again, when it takes the lowest free rider.
  pads[4] = nullptr;
  pads[4] = std::make_unique<VirtualPad>();
  EXPECT_EQ(typed(), Keys{});
  EXPECT_EQ(tap(*pads[4], SDL_CONTROLLER_BUTTON_DPAD_UP), Keys{"i"});
  EXPECT_EQ(tap(*pads[0], SDL_CONTROLLER_BUTTON_DPAD_UP), Keys{"w"});
}

}  // namespace
}  // namespace korva
