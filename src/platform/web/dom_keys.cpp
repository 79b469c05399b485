// Browser key events to key texts.
#include "platform/web/dom_keys.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/code_page_437.h"
#include "platform/key_texts.h"
#include "platform/utf8.h"

namespace korva {
namespace {

struct NamedKey {
  std::string_view name;
  std::string_view text;
};

// The keys that have names. The keypad with Num Lock off reports these same names, as on the PC.
constexpr std::array kNamedKeys = {
    NamedKey{"Escape", keys::kEscape},
    NamedKey{"Enter", keys::kEnter},
    NamedKey{"Backspace", keys::kBackspace},
    NamedKey{"Tab", keys::kTab},
    NamedKey{"ArrowUp", keys::kUp},
    NamedKey{"ArrowRight", keys::kRight},
    NamedKey{"ArrowDown", keys::kDown},
    NamedKey{"ArrowLeft", keys::kLeft},
    NamedKey{"Home", keys::kHome},
    NamedKey{"End", keys::kEnd},
    NamedKey{"PageUp", keys::kPageUp},
    NamedKey{"PageDown", keys::kPageDown},
    NamedKey{"Insert", keys::kInsert},
    NamedKey{"Delete", keys::kDelete},
    NamedKey{"F1", keys::kF1},
    NamedKey{"F2", keys::kF2},
    NamedKey{"F3", keys::kF3},
    NamedKey{"F4", keys::kF4},
    NamedKey{"F5", keys::kF5},
    NamedKey{"F6", keys::kF6},
    NamedKey{"F7", keys::kF7},
    NamedKey{"F8", keys::kF8},
    NamedKey{"F9", keys::kF9},
    NamedKey{"F10", keys::kF10},
};

// KeyboardEvent.code's names for the places a key can be chosen at.
struct CodePlace {
  std::string_view code;
  std::string_view position;
};
constexpr std::array kCodePlaces = {
    CodePlace{"KeyA", "a"},
    CodePlace{"KeyB", "b"},
    CodePlace{"KeyC", "c"},
    CodePlace{"KeyD", "d"},
    CodePlace{"KeyE", "e"},
    CodePlace{"KeyF", "f"},
    CodePlace{"KeyG", "g"},
    CodePlace{"KeyH", "h"},
    CodePlace{"KeyI", "i"},
    CodePlace{"KeyJ", "j"},
    CodePlace{"KeyK", "k"},
    CodePlace{"KeyL", "l"},
    CodePlace{"KeyM", "m"},
    CodePlace{"KeyN", "n"},
    CodePlace{"KeyO", "o"},
    CodePlace{"KeyP", "p"},
    CodePlace{"KeyQ", "q"},
    CodePlace{"KeyR", "r"},
    CodePlace{"KeyS", "s"},
    CodePlace{"KeyT", "t"},
    CodePlace{"KeyU", "u"},
    CodePlace{"KeyV", "v"},
    CodePlace{"KeyW", "w"},
    CodePlace{"KeyX", "x"},
    CodePlace{"KeyY", "y"},
    CodePlace{"KeyZ", "z"},
    CodePlace{"Digit0", "0"},
    CodePlace{"Digit1", "1"},
    CodePlace{"Digit2", "2"},
    CodePlace{"Digit3", "3"},
    CodePlace{"Digit4", "4"},
    CodePlace{"Digit5", "5"},
    CodePlace{"Digit6", "6"},
    CodePlace{"Digit7", "7"},
    CodePlace{"Digit8", "8"},
    CodePlace{"Digit9", "9"},
    // A digit is its key on the main row and the keypad's, whatever Num Lock says.
    CodePlace{"Numpad0", "0"},
    CodePlace{"Numpad1", "1"},
    CodePlace{"Numpad2", "2"},
    CodePlace{"Numpad3", "3"},
    CodePlace{"Numpad4", "4"},
    CodePlace{"Numpad5", "5"},
    CodePlace{"Numpad6", "6"},
    CodePlace{"Numpad7", "7"},
    CodePlace{"Numpad8", "8"},
    CodePlace{"Numpad9", "9"},
    CodePlace{"Backquote", "`"},
    CodePlace{"Minus", "-"},
    CodePlace{"Equal", "="},
    CodePlace{"BracketLeft", "["},
    CodePlace{"BracketRight", "]"},
    CodePlace{"Backslash", "\\"},
    CodePlace{"Semicolon", ";"},
    CodePlace{"Quote", "'"},
    CodePlace{"Comma", ","},
    CodePlace{"Period", "."},
    CodePlace{"Slash", "/"},
    CodePlace{"Space", "space"},
    CodePlace{"Tab", "tab"},
    CodePlace{"ArrowUp", "up"},
    CodePlace{"ArrowDown", "down"},
    CodePlace{"ArrowLeft", "left"},
    CodePlace{"ArrowRight", "right"},
    CodePlace{"Home", "home"},
    CodePlace{"End", "end"},
    CodePlace{"PageUp", "pageup"},
    CodePlace{"PageDown", "pagedown"},
    CodePlace{"Insert", "insert"},
    CodePlace{"Delete", "delete"},
};

bool isFunctionKey(std::string_view name) {
  return name.size() >= 2 && name[0] == 'F' && name[1] >= '0' && name[1] <= '9';
}

// The one Unicode character a UTF-8 text holds; nothing when it holds none, more than one, or
// is not well formed.
std::optional<char32_t> singleCharacter(std::string_view text) {
  const std::vector<char32_t> characters = decodeUtf8(text);
  if (characters.size() != 1 || characters[0] == kUnusableCharacter) return std::nullopt;
  return characters[0];
}

}  // namespace

std::optional<std::string> keyTextFor(const DomKeyDown& key) {
  if (key.ctrl || key.alt || key.meta) return std::nullopt;
  if (key.shift && key.key == "ArrowLeft") return std::string{keys::kShiftLeft};
  if (key.shift && key.key == "ArrowRight") return std::string{keys::kShiftRight};
  for (const NamedKey& named : kNamedKeys) {
    if (key.key == named.name) return std::string{named.text};
  }
  // Key names are words ("Shift", "Dead"); a typed character is a single one.
  const auto character = singleCharacter(key.key);
  if (!character) return std::nullopt;
  const auto code = codePage437FromUnicode(*character);
  if (!code) return std::nullopt;
  return std::string(1, static_cast<char>(*code));
}

std::optional<std::string_view> keyPositionOf(const DomKeyDown& key) {
  if (key.ctrl || key.alt || key.meta) return std::nullopt;
  for (const CodePlace& place : kCodePlaces) {
    if (key.code == place.code) return place.position;
  }
  return std::nullopt;
}

std::optional<std::string> gameKeyTextFor(const DomKeyDown& key, const KeyTranslation* chosen) {
  auto text = keyTextFor(key);
  if (chosen == nullptr || key.code == kGameKeyCode) return text;
  if (!chosen->byPosition()) {
    if (!text) return std::nullopt;
    return chosen->typed(std::move(*text));
  }
  // By position the key is its place; only a named key (Escape, Enter, an arrow) brings a text
  // of its own, a character being no more than where it was typed.
  const bool named = text && singleCharacter(key.key) == std::nullopt;
  return chosen->wentDown(keyPositionOf(key), named ? std::move(text) : std::nullopt);
}

bool isFullScreenToggle(const DomKeyDown& key) {
  return key.key == "Enter" && key.alt && !key.ctrl && !key.meta;
}

bool stopsBrowserAction(const DomKeyDown& key) {
  return keyTextFor(key).has_value() && !isFunctionKey(key.key);
}

}  // namespace korva
