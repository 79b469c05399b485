// Synthetic window-system events for the SDL backend's tests.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace korva::test {

// Common builder for the key helpers below. The event starts zeroed, so fields not set here, such
// as the timestamp and window id, are 0.
inline SDL_Event keyEvent(Uint32 type, SDL_Keycode key, SDL_Scancode scancode, Uint16 mod,
                          bool repeat) {
  SDL_Event event{};
  event.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = scancode;
  event.key.keysym.mod = mod;
  return event;
}

// The scancode stays unknown unless given, so a test that depends on the key's position must pass
// it.
inline SDL_Event keyDown(SDL_Keycode key, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN,
                         Uint16 mod = KMOD_NONE) {
  return keyEvent(SDL_KEYDOWN, key, scancode, mod, false);
}

// SDL has no event type of its own for repeats: a held key sends further SDL_KEYDOWN events with
// the repeat flag set.
inline SDL_Event keyRepeat(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
  return keyEvent(SDL_KEYDOWN, key, SDL_SCANCODE_UNKNOWN, mod, true);
}

inline SDL_Event keyUp(SDL_Keycode key) {
  return keyEvent(SDL_KEYUP, key, SDL_SCANCODE_UNKNOWN, KMOD_NONE, false);
}

inline SDL_Event textInput(std::string_view utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // Copies at most one byte less than the field holds, so the zeroed last byte always ends the
  // text. Longer input is cut.
  std::memcpy(event.text.text, utf8.data(), std::min(utf8.size(), sizeof event.text.text - 1));
  return event;
}

inline SDL_Event windowEvent(SDL_WindowEventID what) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = static_cast<Uint8>(what);
  return event;
}

inline SDL_Event eventOfType(Uint32 type) {
  SDL_Event event{};
  event.type = type;
  return event;
}

}  // namespace korva::test
