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
constexpr std::array kKeypadOperatorKeys = {
    SDL_SCANCODE_KP_DIVIDE,
    SDL_SCANCODE_KP_MULTIPLY,
    SDL_SCANCODE_KP_MINUS,
    SDL_SCANCODE_KP_PLUS,
};

template <typename Table, typename Value>
bool contains(const Table& table, Value value) {
  return std::find(table.begin(), table.end(), value) != table.end();
}

bool numLockOn(const SDL_KeyboardEvent& key) {
  return (key.keysym.mod & KMOD_NUM) != 0;
}

bool shiftHeld(const SDL_KeyboardEvent& key) {
  return (key.keysym.mod & KMOD_SHIFT) != 0;
}

std::optional<std::string> keyDownText(const SDL_KeyboardEvent& key) {
  if (isFullScreenToggle(key)) return std::nullopt;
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

bool typesText(const SDL_KeyboardEvent& key) {
  if ((key.keysym.mod & KMOD_CTRL) != 0) return false;
  const SDL_Scancode scancode = key.keysym.scancode;
  if (contains(kKeypadOperatorKeys, scancode)) return true;
  if (contains(kKeypadCharacterKeys, scancode)) return numLockOn(key);
  // Keys named by the character they type, as opposed to keys named by their position.
  const SDL_Keycode sym = key.keysym.sym;
  return sym >= SDLK_SPACE && sym != SDLK_DELETE && (sym & SDLK_SCANCODE_MASK) == 0;
}

std::vector<std::string> keyTextsFor(const SDL_Event& event) {
  std::vector<std::string> texts;
  if (event.type == SDL_KEYDOWN) {
    if (auto text = keyDownText(event.key)) texts.push_back(std::move(*text));
  } else if (event.type == SDL_TEXTINPUT) {
    const char* end = std::find(std::begin(event.text.text), std::end(event.text.text), '\0');
    for (const char32_t character : decodeUtf8({event.text.text, end})) {
      if (auto code = codePage437FromUnicode(character)) {
        texts.emplace_back(1, static_cast<char>(*code));
      }
    }
  }
  return texts;
}

}  // namespace korva
