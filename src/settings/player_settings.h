// The player's settings: the keys each rider is steered with, read by the character they type or
// by their place on the keyboard, and the sound's volume; and their text, as the settings file
// keeps it (a plain text a player may edit by hand, described in korva(6)).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/rider_table.h"
#include "platform/chosen_keys.h"

namespace korva {

// A rider's four keys in the order the file gives them: up, left, down, right.
inline constexpr std::size_t kRiderKeyCount = 4;
using RiderKeys = std::array<std::string, kRiderKeyCount>;
// What each of the four is, as the file's comments and the keys' screen name them.
inline constexpr std::array<std::string_view, kRiderKeyCount> kRiderKeyRoles{"up", "left", "down",
                                                                             "right"};

inline constexpr int kLoudest = 100;

struct PlayerSettings {
  KeyReading reading = KeyReading::ByCharacter;
  // Each key by its name in the file: by character, the character it types (case counts) or a
  // named key ("up", "space"); by position, a name of kKeyPositions.
  RiderTable<RiderKeys> keys;
  int volume = kLoudest;  // 0 (silent) to 100
  friend bool operator==(const PlayerSettings&, const PlayerSettings&) = default;
};

// The game's own keys, at full volume: what a player who chose nothing plays with.
PlayerSettings defaultSettings();
// A rider's own keys of the game's, by name; by position the same names are their places.
RiderKeys gameKeysOf(int rider);

// What is wrong with a settings text: the line from 1, and why.
struct SettingsFault {
  std::size_t line = 0;
  std::string message;
};

// Reads a settings text: every line a comment (#...), blank, or one of "keys by character",
// "keys by position", "rider N" and its four keys, "volume N", each at most once; a rider not
// named keeps the game's own keys. Two keys that are one key (two riders', or one rider's twice)
// are refused on the later line, naming the other.
std::variant<PlayerSettings, SettingsFault> parseSettings(std::string_view text);

// The whole text of the file for these settings, with the comments that explain it.
std::string settingsText(const PlayerSettings& settings);

// The translation the platform's edge makes of them: each chosen key to the game's key text it
// stands for, the game's own keys that nobody chose set aside.
KeyTranslation keyTranslation(const PlayerSettings& settings);

// The key text a key's name stands for by character ("w" "w", "up" the arrow's text, "é" its code
// page 437 code); nothing for a name that is no key a rider may have.
std::optional<std::string> keyTextOfName(std::string_view name);
// The name of the key that typed `text`, as the file writes it; nothing for a key a rider cannot
// have (Escape, Enter, Backspace, the function keys, a key that types no character).
std::optional<std::string> nameOfKeyText(std::string_view text);

}  // namespace korva
