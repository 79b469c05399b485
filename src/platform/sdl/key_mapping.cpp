// Key events to key texts.
#include "platform/sdl/key_mapping.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/code_page_437.h"
#include "platform/keyboard.h"
#include "platform/utf8.h"

namespace korva {
namespace {

// The extended keys.
struct ExtendedKey {
  SDL_Keycode key;
  std::string_view text;
};
// Matched by keycode with no look at the modifiers, so an arrow or function key gives the same
// text whether or not Shift, Ctrl or Alt is held.
constexpr std::array kExtendedKeys = {
    ExtendedKey{SDLK_UP, keys::kUp},         ExtendedKey{SDLK_RIGHT, keys::kRight},
    ExtendedKey{SDLK_DOWN, keys::kDown},     ExtendedKey{SDLK_LEFT, keys::kLeft},
    ExtendedKey{SDLK_HOME, keys::kHome},     ExtendedKey{SDLK_END, keys::kEnd},
    ExtendedKey{SDLK_PAGEUP, keys::kPageUp}, ExtendedKey{SDLK_PAGEDOWN, keys::kPageDown},
    ExtendedKey{SDLK_INSERT, keys::kInsert}, ExtendedKey{SDLK_DELETE, keys::kDelete},
    ExtendedKey{SDLK_F1, keys::kF1},         ExtendedKey{SDLK_F2, keys::kF2},
    ExtendedKey{SDLK_F3, keys::kF3},         ExtendedKey{SDLK_F4, keys::kF4},
    ExtendedKey{SDLK_F5, keys::kF5},         ExtendedKey{SDLK_F6, keys::kF6},
    ExtendedKey{SDLK_F7, keys::kF7},         ExtendedKey{SDLK_F8, keys::kF8},
    ExtendedKey{SDLK_F9, keys::kF9},         ExtendedKey{SDLK_F10, keys::kF10},
};

// With Num Lock off the keypad is a second set of cursor keys. Keypad 5 then has no code.
struct KeypadKey {
  SDL_Scancode scancode;
  std::string_view text;
};
constexpr std::array kKeypadCursorKeys = {
    KeypadKey{SDL_SCANCODE_KP_8, keys::kUp},     KeypadKey{SDL_SCANCODE_KP_6, keys::kRight},
    KeypadKey{SDL_SCANCODE_KP_2, keys::kDown},   KeypadKey{SDL_SCANCODE_KP_4, keys::kLeft},
    KeypadKey{SDL_SCANCODE_KP_7, keys::kHome},   KeypadKey{SDL_SCANCODE_KP_1, keys::kEnd},
    KeypadKey{SDL_SCANCODE_KP_9, keys::kPageUp}, KeypadKey{SDL_SCANCODE_KP_3, keys::kPageDown},
    KeypadKey{SDL_SCANCODE_KP_0, keys::kInsert}, KeypadKey{SDL_SCANCODE_KP_PERIOD, keys::kDelete},
};

// Keypad keys that type a character with Num Lock on (the operators type one either way).
constexpr std::array kKeypadCharacterKeys = {
    SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2,      SDL_SCANCODE_KP_3,
    SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6,      SDL_SCANCODE_KP_7,
    SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9, SDL_SCANCODE_KP_PERIOD,
};
// Keypad Enter is left out because keyDownText gives its text as it goes down, so there is no
// later character to wait for.
constexpr std::array kKeypadOperatorKeys = {
    SDL_SCANCODE_KP_DIVIDE,
    SDL_SCANCODE_KP_MULTIPLY,
    SDL_SCANCODE_KP_MINUS,
    SDL_SCANCODE_KP_PLUS,
};

// The keys' places, by SDL's scancodes, which name each key by where it sits on a US keyboard.
struct KeyPlace {
  SDL_Scancode scancode;
  std::string_view position;
};
constexpr std::array kKeyPlaces = {
    KeyPlace{SDL_SCANCODE_A, "a"},
    KeyPlace{SDL_SCANCODE_B, "b"},
    KeyPlace{SDL_SCANCODE_C, "c"},
    KeyPlace{SDL_SCANCODE_D, "d"},
    KeyPlace{SDL_SCANCODE_E, "e"},
    KeyPlace{SDL_SCANCODE_F, "f"},
    KeyPlace{SDL_SCANCODE_G, "g"},
    KeyPlace{SDL_SCANCODE_H, "h"},
    KeyPlace{SDL_SCANCODE_I, "i"},
    KeyPlace{SDL_SCANCODE_J, "j"},
    KeyPlace{SDL_SCANCODE_K, "k"},
    KeyPlace{SDL_SCANCODE_L, "l"},
    KeyPlace{SDL_SCANCODE_M, "m"},
    KeyPlace{SDL_SCANCODE_N, "n"},
    KeyPlace{SDL_SCANCODE_O, "o"},
    KeyPlace{SDL_SCANCODE_P, "p"},
    KeyPlace{SDL_SCANCODE_Q, "q"},
    KeyPlace{SDL_SCANCODE_R, "r"},
    KeyPlace{SDL_SCANCODE_S, "s"},
    KeyPlace{SDL_SCANCODE_T, "t"},
    KeyPlace{SDL_SCANCODE_U, "u"},
    KeyPlace{SDL_SCANCODE_V, "v"},
    KeyPlace{SDL_SCANCODE_W, "w"},
    KeyPlace{SDL_SCANCODE_X, "x"},
    KeyPlace{SDL_SCANCODE_Y, "y"},
    KeyPlace{SDL_SCANCODE_Z, "z"},
    KeyPlace{SDL_SCANCODE_0, "0"},
    KeyPlace{SDL_SCANCODE_1, "1"},
    KeyPlace{SDL_SCANCODE_2, "2"},
    KeyPlace{SDL_SCANCODE_3, "3"},
    KeyPlace{SDL_SCANCODE_4, "4"},
    KeyPlace{SDL_SCANCODE_5, "5"},
    KeyPlace{SDL_SCANCODE_6, "6"},
    KeyPlace{SDL_SCANCODE_7, "7"},
    KeyPlace{SDL_SCANCODE_8, "8"},
    KeyPlace{SDL_SCANCODE_9, "9"},
    // A digit is its key on the main row and the keypad's, whatever Num Lock says.
    KeyPlace{SDL_SCANCODE_KP_0, "0"},
    KeyPlace{SDL_SCANCODE_KP_1, "1"},
    KeyPlace{SDL_SCANCODE_KP_2, "2"},
    KeyPlace{SDL_SCANCODE_KP_3, "3"},
    KeyPlace{SDL_SCANCODE_KP_4, "4"},
    KeyPlace{SDL_SCANCODE_KP_5, "5"},
    KeyPlace{SDL_SCANCODE_KP_6, "6"},
    KeyPlace{SDL_SCANCODE_KP_7, "7"},
    KeyPlace{SDL_SCANCODE_KP_8, "8"},
    KeyPlace{SDL_SCANCODE_KP_9, "9"},
    KeyPlace{SDL_SCANCODE_GRAVE, "`"},
    KeyPlace{SDL_SCANCODE_MINUS, "-"},
    KeyPlace{SDL_SCANCODE_EQUALS, "="},
    KeyPlace{SDL_SCANCODE_LEFTBRACKET, "["},
    KeyPlace{SDL_SCANCODE_RIGHTBRACKET, "]"},
    KeyPlace{SDL_SCANCODE_BACKSLASH, "\\"},
    KeyPlace{SDL_SCANCODE_SEMICOLON, ";"},
    KeyPlace{SDL_SCANCODE_APOSTROPHE, "'"},
    KeyPlace{SDL_SCANCODE_COMMA, ","},
    KeyPlace{SDL_SCANCODE_PERIOD, "."},
    KeyPlace{SDL_SCANCODE_SLASH, "/"},
    KeyPlace{SDL_SCANCODE_SPACE, "space"},
    KeyPlace{SDL_SCANCODE_TAB, "tab"},
    KeyPlace{SDL_SCANCODE_UP, "up"},
    KeyPlace{SDL_SCANCODE_DOWN, "down"},
    KeyPlace{SDL_SCANCODE_LEFT, "left"},
    KeyPlace{SDL_SCANCODE_RIGHT, "right"},
    KeyPlace{SDL_SCANCODE_HOME, "home"},
    KeyPlace{SDL_SCANCODE_END, "end"},
    KeyPlace{SDL_SCANCODE_PAGEUP, "pageup"},
    KeyPlace{SDL_SCANCODE_PAGEDOWN, "pagedown"},
    KeyPlace{SDL_SCANCODE_INSERT, "insert"},
    KeyPlace{SDL_SCANCODE_DELETE, "delete"},
};

template <typename Table, typename Value>
bool contains(const Table& table, Value value) {
  return std::find(table.begin(), table.end(), value) != table.end();
}

// Reads the modifiers stored in the event, so a key that waited in the queue is judged by Num Lock
// as it was when the event was made.
bool numLockOn(const SDL_KeyboardEvent& key) {
  return (key.keysym.mod & KMOD_NUM) != 0;
}

bool shiftHeld(const SDL_KeyboardEvent& key) {
  return (key.keysym.mod & KMOD_SHIFT) != 0;
}

std::optional<std::string> keyDownText(const SDL_KeyboardEvent& key) {
  if (isFullScreenToggle(key) || isMeterToggle(key)) return std::nullopt;
  switch (key.keysym.sym) {
    case SDLK_LEFT:
      return std::string{shiftHeld(key) ? keys::kShiftLeft : keys::kLeft};
    case SDLK_RIGHT:
      return std::string{shiftHeld(key) ? keys::kShiftRight : keys::kRight};
    case SDLK_ESCAPE:
      return std::string{keys::kEscape};
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return std::string{keys::kEnter};
    case SDLK_BACKSPACE:
      return std::string{keys::kBackspace};
    case SDLK_TAB:
      return std::string{keys::kTab};
    default:
      break;
  }
  for (const ExtendedKey& extended : kExtendedKeys) {
    if (key.keysym.sym == extended.key) return std::string{extended.text};
  }
  if (!numLockOn(key)) {
    for (const KeypadKey& keypad : kKeypadCursorKeys) {
      if (key.keysym.scancode == keypad.scancode) return std::string{keypad.text};
    }
  }
  return std::nullopt;
}

}  // namespace

bool isFullScreenToggle(const SDL_KeyboardEvent& key) {
  return (key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER) &&
         (key.keysym.mod & KMOD_ALT) != 0;
}

bool isMeterToggle(const SDL_KeyboardEvent& key) {
  return key.keysym.sym == SDLK_F3 && (key.keysym.mod & (KMOD_ALT | KMOD_CTRL | KMOD_SHIFT)) == 0;
}

bool typesText(const SDL_KeyboardEvent& key) {
  // A wrong true here would keep waitKey waiting for up to its whole kTextGrace for a character
  // that never comes.
  if ((key.keysym.mod & KMOD_CTRL) != 0) return false;
  const SDL_Scancode scancode = key.keysym.scancode;
  // Both keypad tests must precede the last line: keypad keycodes carry SDLK_SCANCODE_MASK, so it
  // would answer false for them.
  if (contains(kKeypadOperatorKeys, scancode)) return true;
  if (contains(kKeypadCharacterKeys, scancode)) return numLockOn(key);
  // Keys named by the character they type, as opposed to keys named by their position.
  const SDL_Keycode sym = key.keysym.sym;
  // For example, 'a' (97) passes; Escape (27) and Enter (13) lie below space (32), Delete (127) is
  // excluded by name, and F1 has the mask bit set.
  return sym >= SDLK_SPACE && sym != SDLK_DELETE && (sym & SDLK_SCANCODE_MASK) == 0;
}

std::optional<std::string_view> keyPosition(const SDL_KeyboardEvent& key) {
  if ((key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) return std::nullopt;
  for (const KeyPlace& place : kKeyPlaces) {
    if (key.keysym.scancode == place.scancode) return place.position;
  }
  return std::nullopt;
}

std::vector<std::string> keyTextsFor(const SDL_Event& event, const KeyTranslation& translation) {
  std::vector<std::string> texts;
  if (!translation.byPosition()) {
    for (std::string& text : keyTextsFor(event))
      texts.push_back(translation.typed(std::move(text)));
    return texts;
  }
  if (event.type != SDL_KEYDOWN || isFullScreenToggle(event.key)) return texts;
  if (auto text = translation.wentDown(keyPosition(event.key), keyDownText(event.key))) {
    texts.push_back(std::move(*text));
  }
  return texts;
}

std::vector<std::string> keyTextsFor(const SDL_Event& event) {
  std::vector<std::string> texts;
  // Repeats are not filtered, so a held arrow key goes on filling the buffer although EventPump
  // counts it as one press.
  if (event.type == SDL_KEYDOWN) {
    if (auto text = keyDownText(event.key)) texts.push_back(std::move(*text));
  } else if (event.type == SDL_TEXTINPUT) {
    // The search is bounded by the array, so text that fills it without a terminator is not read
    // past its end.
    const char* end = std::find(std::begin(event.text.text), std::end(event.text.text), '\0');
    for (const char32_t character : decodeUtf8({event.text.text, end})) {
      // Each character becomes a text of its own, and one without a code is dropped: "é" is two
      // bytes in UTF-8 but a single byte, 0x82, in code page 437.
      if (auto code = codePage437FromUnicode(character)) {
        texts.emplace_back(1, static_cast<char>(*code));
      }
    }
  }
  return texts;
}

}  // namespace korva
