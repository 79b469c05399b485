// Keys a player chose, typed through SDL's own event path: key events pushed into SDL's queue
// (the dummy video driver, no window) come out of the window's keyboard as the game's keys, by
// character and by position, with the translation as it stands at each key.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/controller_keys.h"
#include "platform/key_texts.h"
#include "platform/sdl/controller_devices.h"
#include "platform/sdl/event_pump.h"
#include "platform/sdl/sdl_platform.h"
#include "pump_fakes.h"
#include "runs/key_choice.h"
#include "sdl_events.h"
#include "settings/player_settings.h"

namespace korva {
namespace {

using Keys = std::vector<std::string>;

KeyTranslation translationOf(const char* text) {
  auto read = parseSettings(text);
  EXPECT_TRUE(std::holds_alternative<PlayerSettings>(read));
  return keyTranslation(std::get<PlayerSettings>(read));
}

class ChosenKeysThroughSdl : public testing::Test {
 protected:
  static SdlLibrary* startSdl() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    return new SdlLibrary;
  }

  // Presses a key as a window system would report it: the key going down and, when it types
  // one, its character after it.
  void press(SDL_Keycode key, SDL_Scancode place, const char* typed = nullptr) {
    SDL_Event down = test::keyDown(key, place);
    ASSERT_EQ(SDL_PushEvent(&down), 1) << SDL_GetError();
    if (typed != nullptr) {
      SDL_Event text = test::textInput(typed);
      ASSERT_EQ(SDL_PushEvent(&text), 1) << SDL_GetError();
    }
    SDL_Event up = test::keyEvent(SDL_KEYUP, key, place, KMOD_NONE, false);
    ASSERT_EQ(SDL_PushEvent(&up), 1) << SDL_GetError();
  }
  Keys typed() {
    Keys keys;
    for (std::string key = pump.pollKey(); !key.empty(); key = pump.pollKey()) keys.push_back(key);
    return keys;
  }

  std::unique_ptr<SdlLibrary> sdl{startSdl()};
  VirtualClock clock;
  SdlEventSource events;
  test::FakeScreen screen{clock};
  SdlControllerDevices devices;
  KeyTranslation edge;
  EventPump pump{events, screen, clock, devices, controllerKeysFromSteering(), &edge};
};

TEST_F(ChosenKeysThroughSdl, AnAzertyKeyboardByPositionSteersWithTheGamesPlaces) {
  edge = translationOf("keys by position\n");
  // Z at W's place, Q at A's, S, D: rider 1 up, left, down, right. W at Z's place and A at Q's
  // steer nobody, but still carry on from a report.
  press(SDLK_z, SDL_SCANCODE_W, "z");
  press(SDLK_q, SDL_SCANCODE_A, "q");
  press(SDLK_s, SDL_SCANCODE_S, "s");
  press(SDLK_d, SDL_SCANCODE_D, "d");
  press(SDLK_w, SDL_SCANCODE_Z, "w");
  press(SDLK_a, SDL_SCANCODE_Q, "a");
  // The main row's 8 types _ on AZERTY: by position it is rider 4's up.
  press(SDLK_UNDERSCORE, SDL_SCANCODE_8, "_");
  press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  const std::string setAside{keys::kSetAside};
  EXPECT_EQ(typed(),
            (Keys{"w", "a", "s", "d", setAside, setAside, "8", std::string{keys::kEscape}}));
}

TEST_F(ChosenKeysThroughSdl, KeysChosenByCharacterSteerAsTheGamesAndTheGamesOwnSteerNobody) {
  edge = translationOf("rider 1 z q s d\nrider 3 home end pageup pagedown\n");
  press(SDLK_z, SDL_SCANCODE_W, "z");
  press(SDLK_w, SDL_SCANCODE_Z, "w");
  press(SDLK_HOME, SDL_SCANCODE_HOME);
  press(SDLK_UP, SDL_SCANCODE_UP);
  press(SDLK_i, SDL_SCANCODE_I, "i");
  const std::string setAside{keys::kSetAside};
  EXPECT_EQ(typed(), (Keys{"w", setAside, std::string{keys::kUp}, setAside, "i"}));
}

TEST_F(ChosenKeysThroughSdl, TheTranslationIsReadAsItStandsAtEachKey) {
  press(SDLK_z, SDL_SCANCODE_W, "z");
  EXPECT_EQ(typed(), Keys{"z"}) << "nothing chosen: keys as they type";
  // As --keys reads keys by their places while it asks for them.
  edge = positionNaming();
  press(SDLK_z, SDL_SCANCODE_W, "z");
  press(SDLK_RETURN, SDL_SCANCODE_RETURN);
  EXPECT_EQ(typed(), (Keys{positionKeyText("w"), std::string{keys::kEnter}}));
  edge = translationOf("rider 1 z q s d\n");
  press(SDLK_z, SDL_SCANCODE_W, "z");
  EXPECT_EQ(typed(), Keys{"w"});
}

}  // namespace
}  // namespace korva
