// Key events to key texts.
#include "platform/sdl/key_mapping.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/keyboard.h"

namespace korva {
namespace {

// The upper half of code page 437 (codes 128 to 255) as Unicode.
constexpr std::array<char16_t, 128> kCp437UpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 248
};

// The scan-code characters of the extended keys, as the PC keyboard buffer reports them.
struct ExtendedKey {
  SDL_Keycode key;
  char scanCode;
};
constexpr std::array kExtendedKeys = {
    ExtendedKey{SDLK_UP, 'H'},     ExtendedKey{SDLK_RIGHT, 'M'},    ExtendedKey{SDLK_DOWN, 'P'},
    ExtendedKey{SDLK_LEFT, 'K'},   ExtendedKey{SDLK_HOME, 'G'},     ExtendedKey{SDLK_END, 'O'},
    ExtendedKey{SDLK_PAGEUP, 'I'}, ExtendedKey{SDLK_PAGEDOWN, 'Q'}, ExtendedKey{SDLK_INSERT, 'R'},
    ExtendedKey{SDLK_DELETE, 'S'}, ExtendedKey{SDLK_F1, ';'},       ExtendedKey{SDLK_F2, '<'},
    ExtendedKey{SDLK_F3, '='},     ExtendedKey{SDLK_F4, '>'},       ExtendedKey{SDLK_F5, '?'},
    ExtendedKey{SDLK_F6, '@'},     ExtendedKey{SDLK_F7, 'A'},       ExtendedKey{SDLK_F8, 'B'},
    ExtendedKey{SDLK_F9, 'C'},     ExtendedKey{SDLK_F10, 'D'},
};

// With Num Lock off the keypad is a second set of cursor keys. Keypad 5 then has no code.
struct KeypadKey {
  SDL_Scancode scancode;
  char scanCode;
};
constexpr std::array kKeypadCursorKeys = {
    KeypadKey{SDL_SCANCODE_KP_8, 'H'}, KeypadKey{SDL_SCANCODE_KP_6, 'M'},
    KeypadKey{SDL_SCANCODE_KP_2, 'P'}, KeypadKey{SDL_SCANCODE_KP_4, 'K'},
    KeypadKey{SDL_SCANCODE_KP_7, 'G'}, KeypadKey{SDL_SCANCODE_KP_1, 'O'},
    KeypadKey{SDL_SCANCODE_KP_9, 'I'}, KeypadKey{SDL_SCANCODE_KP_3, 'Q'},
    KeypadKey{SDL_SCANCODE_KP_0, 'R'}, KeypadKey{SDL_SCANCODE_KP_PERIOD, 'S'},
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

std::optional<std::string> keyDownText(const SDL_KeyboardEvent& key) {
  if (isFullScreenToggle(key)) return std::nullopt;
  switch (key.keysym.sym) {
    case SDLK_ESCAPE:
      return keys::kEscape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return keys::kEnter;
    case SDLK_BACKSPACE:
      return keys::kBackspace;
    case SDLK_TAB:
      return keys::kTab;
    default:
      break;
  }
  for (const ExtendedKey& extended : kExtendedKeys) {
    if (key.keysym.sym == extended.key) return keys::extended(extended.scanCode);
  }
  if (!numLockOn(key)) {
    for (const KeypadKey& keypad : kKeypadCursorKeys) {
      if (key.keysym.scancode == keypad.scancode) return keys::extended(keypad.scanCode);
    }
  }
  return std::nullopt;
}

// Decodes UTF-8 text; a malformed sequence gives one replacement (dropped later) per byte.
std::vector<char32_t> decodeUtf8(std::string_view text) {
  constexpr char32_t kUnusable = 0xFFFD;
  std::vector<char32_t> characters;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
      length = 1;
      value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      value = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      value = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      value = lead & 0x07u;
    }
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      valid = (next & 0xC0) == 0x80;
      value = value << 6 | (next & 0x3Fu);
    }
    if (valid) {
      characters.push_back(value);
      i += static_cast<std::size_t>(length);
    } else {
      characters.push_back(kUnusable);
      ++i;
    }
  }
  return characters;
}

}  // namespace

std::optional<std::uint8_t> cp437FromUnicode(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return static_cast<std::uint8_t>(character);
  const auto* found = std::find(kCp437UpperHalf.begin(), kCp437UpperHalf.end(), character);
  if (found == kCp437UpperHalf.end()) return std::nullopt;
  return static_cast<std::uint8_t>(128 + (found - kCp437UpperHalf.begin()));
}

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
      if (auto code = cp437FromUnicode(character)) {
        texts.emplace_back(1, static_cast<char>(*code));
      }
    }
  }
  return texts;
}

}  // namespace korva
