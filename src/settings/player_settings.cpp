// The settings and their text.
#include "settings/player_settings.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/code_page_437.h"
#include "platform/decimal_number.h"
#include "platform/quoted_name.h"
#include "platform/utf8.h"
#include "round/round.h"

namespace korva {
namespace {

// The headings of a rider's four keys, in the file's order.
constexpr std::array<Heading, kRiderKeyCount> kRiderKeyHeadings{Heading::Up, Heading::Left,
                                                                Heading::Down, Heading::Right};

// Keys named by a word: the arrows and the keys near them, the space bar and Tab.
struct NamedKey {
  std::string_view name;
  std::string_view text;
};
constexpr std::array<NamedKey, 12> kNamedKeys{{
    {"up", keys::kUp},
    {"down", keys::kDown},
    {"left", keys::kLeft},
    {"right", keys::kRight},
    {"home", keys::kHome},
    {"end", keys::kEnd},
    {"pageup", keys::kPageUp},
    {"pagedown", keys::kPageDown},
    {"insert", keys::kInsert},
    {"delete", keys::kDelete},
    {"space", std::string_view{" "}},
    {"tab", keys::kTab},
}};

// Larger texts are no settings a person wrote.
constexpr std::size_t kLargestSettingsText = 64 * 1024;
// The most of a field a message quotes.
constexpr std::size_t kLongestQuotedField = 32;

std::string utf8Of(char32_t character) {
  std::string text;
  if (character < 0x80) {
    text += static_cast<char>(character);
  } else if (character < 0x800) {
    text += static_cast<char>(0xc0 | (character >> 6));
    text += static_cast<char>(0x80 | (character & 0x3f));
  } else if (character < 0x10000) {
    text += static_cast<char>(0xe0 | (character >> 12));
    text += static_cast<char>(0x80 | ((character >> 6) & 0x3f));
    text += static_cast<char>(0x80 | (character & 0x3f));
  } else {
    text += static_cast<char>(0xf0 | (character >> 18));
    text += static_cast<char>(0x80 | ((character >> 12) & 0x3f));
    text += static_cast<char>(0x80 | ((character >> 6) & 0x3f));
    text += static_cast<char>(0x80 | (character & 0x3f));
  }
  return text;
}

// A code page 437 code a key types as a character of its own: not the control codes below the
// space, the space itself (named), or 127.
bool isTypedCharacter(std::uint8_t code) {
  return code > 0x20 && code != 0x7f;
}

std::string shownField(std::string_view field) {
  if (field.size() <= kLongestQuotedField) return quotedName(field);
  return quotedName(field.substr(0, kLongestQuotedField)) + "...";
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
    fields.push_back(line.substr(start, end - start));
    at = end;
  }
  return fields;
}

std::string riderKeyLabel(int rider, std::size_t role) {
  return "rider " + std::to_string(rider) + "'s " + std::string{kRiderKeyRoles[role]} + " key";
}

// What a key is to the platform's edge: by character the text it types, by position its place.
std::optional<std::string> keyIdentity(KeyReading reading, std::string_view name) {
  if (reading == KeyReading::ByPosition) {
    if (!isKeyPosition(name)) return std::nullopt;
    return std::string{name};
  }
  return keyTextOfName(name);
}

std::string unknownKey(KeyReading reading, std::string_view name) {
  if (reading == KeyReading::ByPosition) {
    return shownField(name) +
           " is no key's place: by position a key is named as a US keyboard types it without "
           "Shift (a to z, 0 to 9, ` - = [ ] \\ ; ' , . /) or up, down, left, right, home, end, "
           "pageup, pagedown, insert, delete, space or tab";
  }
  return shownField(name) +
         " is no key a rider may have: a key is one character, or up, down, left, right, home, "
         "end, pageup, pagedown, insert, delete, space or tab";
}

class Reader {
 public:
  std::variant<PlayerSettings, SettingsFault> read(std::string_view text) {
    if (text.size() > kLargestSettingsText) return SettingsFault{0, "the file is too large"};
    std::size_t number = 0;
    while (!text.empty()) {
      const std::size_t end = std::min(text.find('\n'), text.size());
      std::string_view line = text.substr(0, end);
      text.remove_prefix(std::min(end + 1, text.size()));
      ++number;
      if (line.ends_with('\r')) line.remove_suffix(1);  // written on another system
      if (auto problem = take(fieldsOf(line), number)) return SettingsFault{number, *problem};
    }
    if (auto fault = checkKeys()) return *fault;
    return settings_;
  }

 private:
  std::optional<std::string> take(const std::vector<std::string_view>& f, std::size_t line) {
    if (f.empty() || f[0].starts_with('#')) return std::nullopt;
    if (f[0] == "keys") {
      if (f.size() != 3 || f[1] != "by" || (f[2] != "character" && f[2] != "position")) {
        return "expected \"keys by character\" or \"keys by position\"";
      }
      if (readingLine_) return "the keys' reading is given twice" + firstOn(readingLine_);
      readingLine_ = line;
      settings_.reading = f[2] == "position" ? KeyReading::ByPosition : KeyReading::ByCharacter;
      return std::nullopt;
    }
    if (f[0] == "rider") {
      const auto rider = f.size() >= 2 ? parseDecimal<int>(f[1], 1, kRiderCount) : std::nullopt;
      if (!rider) return "expected \"rider\", a rider from 1 to 4 and its four keys";
      if (f.size() != 2 + kRiderKeyCount) {
        return "expected rider " + std::to_string(*rider) +
               "'s four keys after its number: up, left, down, right";
      }
      if (riderLines_[*rider] != 0) {
        return "rider " + std::to_string(*rider) + "'s keys are given twice" +
               firstOn(riderLines_[*rider]);
      }
      riderLines_[*rider] = line;
      for (std::size_t k = 0; k < kRiderKeyCount; ++k) {
        settings_.keys[*rider][k] = std::string{f[2 + k]};
      }
      return std::nullopt;
    }
    if (f[0] == "volume") {
      if (f.size() != 2) return "expected \"volume\" and a number from 0 to 100";
      const auto volume = parseDecimal<int>(f[1], 0, kLoudest);
      if (!volume) return decimalRefusal<int>("the volume", f[1], 0, kLoudest);
      if (volumeLine_) return "the volume is given twice" + firstOn(volumeLine_);
      volumeLine_ = line;
      settings_.volume = *volume;
      return std::nullopt;
    }
    return "expected \"keys by character\", \"keys by position\", \"rider N\" and its four keys, "
           "\"volume N\", or a comment starting with #; not " +
           shownField(f[0]);
  }

  static std::string firstOn(std::size_t line) {
    return " (first on line " + std::to_string(line) + ")";
  }

  // Every key a key of the reading's, and no key two riders' (or one rider's twice).
  std::optional<SettingsFault> checkKeys() const {
    struct Seen {
      std::string identity;
      int rider;
      std::size_t role;
    };
    std::vector<Seen> seen;
    // The riders in the order of their lines, so a clash is told on the later one; riders with
    // no line of their own keep the game's keys, taken first.
    std::vector<int> order;
    for (int rider = 1; rider <= kRiderCount; ++rider) {
      if (riderLines_[rider] == 0) order.push_back(rider);
    }
    std::vector<int> named;
    for (int rider = 1; rider <= kRiderCount; ++rider) {
      if (riderLines_[rider] != 0) named.push_back(rider);
    }
    std::sort(named.begin(), named.end(),
              [&](int a, int b) { return riderLines_[a] < riderLines_[b]; });
    order.insert(order.end(), named.begin(), named.end());
    for (const int rider : order) {
      const std::size_t line = riderLines_[rider];
      for (std::size_t role = 0; role < kRiderKeyCount; ++role) {
        const std::string& name = settings_.keys[rider][role];
        const auto identity = keyIdentity(settings_.reading, name);
        if (!identity) {
          // The game's own keys are keys of either reading.
          return SettingsFault{line, unknownKey(settings_.reading, name)};
        }
        for (const Seen& other : seen) {
          if (other.identity != *identity) continue;
          std::string whose = riderKeyLabel(other.rider, other.role) + " already";
          if (other.rider == rider) {
            return SettingsFault{line, "rider " + std::to_string(rider) + " has the key " +
                                           shownField(name) + " twice: as its " +
                                           std::string{kRiderKeyRoles[other.role]} + " and " +
                                           std::string{kRiderKeyRoles[role]} + " key"};
          }
          const std::size_t otherLine = riderLines_[other.rider];
          whose += otherLine != 0 ? " (line " + std::to_string(otherLine) + ")"
                                  : " (the game's own, as rider " + std::to_string(other.rider) +
                                        " has no line)";
          return SettingsFault{line, riderKeyLabel(rider, role) + " " + shownField(name) + " is " +
                                         whose + ": two riders cannot share a key"};
        }
        seen.push_back({*identity, rider, role});
      }
    }
    return std::nullopt;
  }

  PlayerSettings settings_ = defaultSettings();
  std::size_t readingLine_ = 0;
  std::size_t volumeLine_ = 0;
  RiderTable<std::size_t> riderLines_{};
};

}  // namespace

RiderKeys gameKeysOf(int rider) {
  RiderKeys names;
  for (std::size_t role = 0; role < kRiderKeyCount; ++role) {
    for (const SteeringKey& key : SteeringKeyTable) {
      if (key.rider == rider && key.heading == kRiderKeyHeadings[role]) {
        names[role] = nameOfKeyText(key.text).value_or(std::string{});
      }
    }
  }
  return names;
}

PlayerSettings defaultSettings() {
  PlayerSettings settings;
  for (int rider = 1; rider <= kRiderCount; ++rider) settings.keys[rider] = gameKeysOf(rider);
  return settings;
}

std::optional<std::string> keyTextOfName(std::string_view name) {
  for (const NamedKey& named : kNamedKeys) {
    if (name == named.name) return std::string{named.text};
  }
  const std::vector<char32_t> characters = decodeUtf8(name);
  if (characters.size() != 1 || characters[0] == kUnusableCharacter) return std::nullopt;
  const auto code = codePage437FromUnicode(characters[0]);
  if (!code || !isTypedCharacter(*code)) return std::nullopt;
  return std::string(1, static_cast<char>(*code));
}

std::optional<std::string> nameOfKeyText(std::string_view text) {
  for (const NamedKey& named : kNamedKeys) {
    if (text == named.text) return std::string{named.name};
  }
  if (text.size() != 1) return std::nullopt;
  const auto code = static_cast<std::uint8_t>(text[0]);
  if (!isTypedCharacter(code)) return std::nullopt;
  return utf8Of(kCodePage437[code]);
}

std::variant<PlayerSettings, SettingsFault> parseSettings(std::string_view text) {
  return Reader{}.read(text);
}

std::string settingsText(const PlayerSettings& settings) {
  std::string text =
      "# Korva's settings: written by korva --keys and korva --volume, read by every game in a\n"
      "# window, and fine to edit by hand (korva(6) describes them). # starts a comment.\n"
      "#\n"
      "# How keys are read: \"by character\", each key by the character it types (as the game's\n"
      "# own keys are: W is Shift+w), or \"by position\", each key by its place on the keyboard,\n"
      "# named as a US keyboard types it without Shift: the same places under the fingers on\n"
      "# AZERTY, QWERTZ or any other layout.\n";
  text += settings.reading == KeyReading::ByPosition ? "keys by position\n" : "keys by character\n";
  text +=
      "# Each rider's keys: up, left, down, right. A key is one character, or up, down, left,\n"
      "# right, home, end, pageup, pagedown, insert, delete, space or tab. No two the same.\n";
  for (int rider = 1; rider <= kRiderCount; ++rider) {
    text += "rider " + std::to_string(rider);
    for (const std::string& name : settings.keys[rider]) text += " " + name;
    text += "\n";
  }
  text += "# The sound's volume, from 0 (silent) to 100.\n";
  text += "volume " + std::to_string(settings.volume) + "\n";
  return text;
}

KeyTranslation keyTranslation(const PlayerSettings& settings) {
  std::vector<ChosenKey> chosen;
  for (int rider = 1; rider <= kRiderCount; ++rider) {
    for (std::size_t role = 0; role < kRiderKeyCount; ++role) {
      const auto identity = keyIdentity(settings.reading, settings.keys[rider][role]);
      if (!identity) continue;  // parseSettings lets no such key through
      for (const SteeringKey& key : SteeringKeyTable) {
        if (key.rider == rider && key.heading == kRiderKeyHeadings[role]) {
          chosen.push_back({*identity, std::string{key.text}});
        }
      }
    }
  }
  std::vector<std::string> gameKeys;
  for (const SteeringKey& key : SteeringKeyTable) gameKeys.emplace_back(key.text);
  return KeyTranslation{settings.reading, std::move(chosen), std::move(gameKeys)};
}

}  // namespace korva
