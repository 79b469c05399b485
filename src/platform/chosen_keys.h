// Keys a player chose in place of the game's own, turned back into the game's key texts at the
// platform's edge, before the type-ahead queue: the game, its rounds and its recordings only ever
// see the game's own keys, so a recording plays the same on every machine whatever its settings.
// A key is chosen by the character it types (as the game's own keys are read), or by its place
// on the keyboard, whatever it types there: the same places under the fingers on AZERTY, QWERTZ
// or any other layout.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/key_texts.h"

namespace korva {

enum class KeyReading { ByCharacter, ByPosition };

// The places keys can be chosen at, named by what their key types on a US keyboard without
// Shift, or by the key's name. A digit names both its key on the main row and the keypad's.
inline constexpr std::string_view kKeyPositions[] = {
    "a",    "b",    "c",     "d",    "e",   "f",      "g",        "h",      "i",      "j",
    "k",    "l",    "m",     "n",    "o",   "p",      "q",        "r",      "s",      "t",
    "u",    "v",    "w",     "x",    "y",   "z",      "0",        "1",      "2",      "3",
    "4",    "5",    "6",     "7",    "8",   "9",      "`",        "-",      "=",      "[",
    "]",    "\\",   ";",     "'",    ",",   ".",      "/",        "space",  "tab",    "up",
    "down", "left", "right", "home", "end", "pageup", "pagedown", "insert", "delete",
};

bool isKeyPosition(std::string_view position);

// The text a key at `position` types while keys are being chosen by position, so that the one
// choosing learns where the key sits: one no keyboard types otherwise.
std::string positionKeyText(std::string_view position);
// The position such a text names; nothing for any other text.
std::optional<std::string_view> positionOfKeyText(std::string_view text);

// What each key the player chose stands for.
struct ChosenKey {
  std::string key;       // the text it types, or its position (kKeyPositions)
  std::string gameText;  // the game's key text it stands for
};

class KeyTranslation {
 public:
  // Nothing chosen: every key types what it types.
  KeyTranslation() = default;
  // `chosen` stand for the game's keys; `gameKeys`, the game's own keys, steer nothing unless
  // chosen: a key that types one of them is set aside (keys::kSetAside) instead.
  KeyTranslation(KeyReading reading, std::vector<ChosenKey> chosen,
                 std::vector<std::string> gameKeys);

  KeyReading reading() const { return reading_; }
  bool byPosition() const { return reading_ == KeyReading::ByPosition; }

  // A text as a key typed it, read by character: the game's text it was chosen for, kSetAside
  // for a game's key nobody chose, or the text itself; Shift with an arrow as that arrow. By
  // position only the texts of keys with no place of their own (Escape, Enter, the function keys)
  // come here.
  std::string typed(std::string text) const;
  // By position, a key gone down at `position` (nothing: a key with no place among
  // kKeyPositions), which would type `text` by itself (nothing: none, or only a character):
  // what it types for the game, if anything. Never anything by character.
  std::optional<std::string> wentDown(std::optional<std::string_view> position,
                                      std::optional<std::string> text) const;

 private:
  const ChosenKey* chosen(std::string_view key) const;
  bool isGameKey(std::string_view text) const;

  KeyReading reading_ = KeyReading::ByCharacter;
  std::vector<ChosenKey> chosen_;
  std::vector<std::string> gameKeys_;
};

}  // namespace korva
