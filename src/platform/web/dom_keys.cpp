// Browser key events to key texts.
#include "platform/web/dom_keys.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/code_page_437.h"
#include "platform/utf8.h"

namespace korva {
namespace {

struct NamedKey {
  std::string_view name;
  std::string_view text;
};

// The scan-code characters of the extended keys, as the PC keyboard buffer reports them. The
// keypad with Num Lock off reports these same names, as on the PC.
constexpr std::array kNamedKeys = {
    NamedKey{"Escape", "\x1b"},
    NamedKey{"Enter", "\r"},
    NamedKey{"Backspace", "\b"},
    NamedKey{"Tab", "\t"},
    NamedKey{"ArrowUp", std::string_view{"\0H", 2}},
    NamedKey{"ArrowRight", std::string_view{"\0M", 2}},
    NamedKey{"ArrowDown", std::string_view{"\0P", 2}},
    NamedKey{"ArrowLeft", std::string_view{"\0K", 2}},
    NamedKey{"Home", std::string_view{"\0G", 2}},
    NamedKey{"End", std::string_view{"\0O", 2}},
    NamedKey{"PageUp", std::string_view{"\0I", 2}},
    NamedKey{"PageDown", std::string_view{"\0Q", 2}},
    NamedKey{"Insert", std::string_view{"\0R", 2}},
    NamedKey{"Delete", std::string_view{"\0S", 2}},
    NamedKey{"F1", std::string_view{"\0;", 2}},
    NamedKey{"F2", std::string_view{"\0<", 2}},
    NamedKey{"F3", std::string_view{"\0=", 2}},
    NamedKey{"F4", std::string_view{"\0>", 2}},
    NamedKey{"F5", std::string_view{"\0?", 2}},
    NamedKey{"F6", std::string_view{"\0@", 2}},
    NamedKey{"F7", std::string_view{"\0A", 2}},
    NamedKey{"F8", std::string_view{"\0B", 2}},
    NamedKey{"F9", std::string_view{"\0C", 2}},
    NamedKey{"F10", std::string_view{"\0D", 2}},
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

bool isFullScreenToggle(const DomKeyDown& key) {
  return key.key == "Enter" && key.alt && !key.ctrl && !key.meta;
}

bool stopsBrowserAction(const DomKeyDown& key) {
  return keyTextFor(key).has_value() && !isFunctionKey(key.key);
}

}  // namespace korva
