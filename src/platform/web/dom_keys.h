// How a browser's key events become the key texts of a PC keyboard's type-ahead buffer, the
// same texts the desktop gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korva {

// A key going down, as the page's KeyboardEvent tells it.
struct DomKeyDown {
  // KeyboardEvent.key in UTF-8: the character typed ("a", "A", "4", "é") or the key's name
  // ("ArrowUp", "Escape", "Shift", "Dead", "Unidentified").
  std::string_view key{};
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
