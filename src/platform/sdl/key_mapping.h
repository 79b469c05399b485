// How window-system key events become the key texts of a PC keyboard's type-ahead buffer.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/chosen_keys.h"

namespace korva {

// The key texts one event puts in the type-ahead buffer, oldest first: none for most events.
// Typed characters come from text input (so Shift, Caps Lock and Num Lock act as on the
// keyboard itself); control keys and extended keys come from the key going down.
std::vector<std::string> keyTextsFor(const SDL_Event& event);
// The same, with the keys a player chose turned into the game's: by character, each text as
// `translation` gives it; by position, each key going down by its place (SDL's scancode, named
// as kKeyPositions does), and typed text taken for nothing.
std::vector<std::string> keyTextsFor(const SDL_Event& event, const KeyTranslation& translation);

// The place a key sits at, as kKeyPositions names it: nothing for a key with no such name, or
// one pressed with Control, Alt or the system key held (those belong to the desktop).
std::optional<std::string_view> keyPosition(const SDL_KeyboardEvent& key);

// Alt+Enter switches between window and full screen; it is never a key for the game.
bool isFullScreenToggle(const SDL_KeyboardEvent& key);

// F3 alone switches the meter over the picture on and off; it is never a key for the game.
bool isMeterToggle(const SDL_KeyboardEvent& key);

// True when the key's character follows as separate text input, so a wait that ends at this key
// must let that text arrive before the game polls for it.
bool typesText(const SDL_KeyboardEvent& key);

}  // namespace korva
