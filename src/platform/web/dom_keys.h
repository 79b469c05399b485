// How a browser's key events become the key texts of a PC keyboard's type-ahead buffer, the
// same texts the desktop gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/chosen_keys.h"

namespace korva {

// A key going down, as the page's KeyboardEvent tells it.
struct DomKeyDown {
  // KeyboardEvent.key in UTF-8: the character typed ("a", "A", "4", "é") or the key's name
  // ("ArrowUp", "Escape", "Shift", "Dead", "Unidentified").
  std::string_view key{};
  // KeyboardEvent.code: the key's place, named as on a US keyboard ("KeyW", "Digit8",
  // "ArrowUp"), whatever the layout makes it type; kGameKeyCode for the page's own controls.
  std::string_view code{};
  bool repeat = false;  // held down: the browser's auto-repeat
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
};

// The key text the key types: one character as typed (Shift and Caps Lock are in the event's
// character already, and so is Num Lock: the keypad types digits or acts as cursor keys), or an
// extended key's two characters (the left and right arrows with Shift have texts of their
// own, as on the desktop). Nothing for keys with no text (modifiers alone, dead keys,
// F11, F12) and for any key with Control, Alt or Meta held: those belong to the browser and the
// desktop (Ctrl+R, Alt+Left, Alt+Tab).
std::optional<std::string> keyTextFor(const DomKeyDown& key);

// The code the page's pads and touch give the keys they type: the game's own keys already, which
// no chosen keys turn into anything else (as a desktop's game controllers type them).
inline constexpr std::string_view kGameKeyCode = "KorvaGameKey";

// The place the key sits at, as kKeyPositions names it; nothing for a key with no such name, or
// with Control, Alt or Meta held.
std::optional<std::string_view> keyPositionOf(const DomKeyDown& key);

// What the key types for the game: keyTextFor's text, with the keys a player chose (`chosen`,
// when given) becoming the game's, by the character typed or, by position, by the key's place.
std::optional<std::string> gameKeyTextFor(const DomKeyDown& key, const KeyTranslation* chosen);

// KeyboardEvent.key of either Alt key (AltGr is "AltGraph", a shift for typing characters).
inline constexpr std::string_view kAltKey = "Alt";

// Alt+Enter switches the page to full screen and back, as it does the desktop window.
bool isFullScreenToggle(const DomKeyDown& key);

// Whether the browser's own action for the key is stopped: for the keys that type a text, so
// that arrows and Space do not scroll the page, Tab does not move the focus and Escape does not
// leave full screen. The function keys type their texts but keep the browser's action (F5
// reloads, F3 finds): the game never acts on them, and players expect those.
bool stopsBrowserAction(const DomKeyDown& key);

}  // namespace korva
