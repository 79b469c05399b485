// The player's settings and their text: what a hand-edited file may say, what it may not (each
// refusal on its line, two riders sharing a key among them), and the keys they make the game's.
#include "settings/player_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "platform/key_texts.h"

namespace korva {
namespace {

PlayerSettings parsed(const std::string& text) {
  auto read = parseSettings(text);
  if (const auto* fault = std::get_if<SettingsFault>(&read)) {
    ADD_FAILURE() << text << "refused on line " << fault->line << ": " << fault->message;
    return {};
  }
  return std::get<PlayerSettings>(read);
}

TEST(PlayerSettings, TheDefaultsAreTheGamesOwnKeysAtFullVolume) {
  const PlayerSettings settings = defaultSettings();
  EXPECT_EQ(settings.reading, KeyReading::ByCharacter);
  EXPECT_EQ(settings.volume, 100);
  EXPECT_EQ(settings.keys[1], (RiderKeys{"w", "a", "s", "d"}));
  EXPECT_EQ(settings.keys[2], (RiderKeys{"i", "j", "k", "l"}));
  EXPECT_EQ(settings.keys[3], (RiderKeys{"up", "left", "down", "right"}));
  EXPECT_EQ(settings.keys[4], (RiderKeys{"8", "4", "5", "6"}));
  EXPECT_EQ(parsed(""), settings);
  EXPECT_EQ(parsed("# nothing but a comment\n\n   \n"), settings);
}

TEST(PlayerSettings, WhatAFileMaySayIsReadAndWrittenBackTheSame) {
  struct Case {
    const char* what;
    std::string text;
    PlayerSettings expected;
  };
  PlayerSettings azerty = defaultSettings();
  azerty.keys[1] = {"z", "q", "s", "d"};
  PlayerSettings positions = defaultSettings();
  positions.reading = KeyReading::ByPosition;
  positions.keys[2] = {"[", ";", "'", "\\"};
  positions.volume = 0;
  PlayerSettings french = defaultSettings();
  french.keys[4] = {"\u00e9", "\u00e7", "\u00e0", ")"};  // é ç à ), on an AZERTY main row
  french.keys[3] = {"home", "end", "pageup", "pagedown"};
  PlayerSettings shifted = defaultSettings();
  shifted.keys[2] = {"I", "J", "K", "L"};  // Shift+i and so on: other keys than i
  shifted.volume = 35;
  const Case cases[] = {
      {"one rider by character", "rider 1 z q s d\n", azerty},
      {"by position, with a volume", "keys by position\nrider 2 [ ; ' \\\nvolume 0\n", positions},
      {"characters beyond ASCII and named keys",
       "rider 4 \u00e9 \u00e7 \u00e0 )\nrider 3 home end pageup pagedown\n", french},
      {"capitals are keys of their own", "rider 2 I J K L\nvolume 35\n", shifted},
      {"spaces, tabs, comments and another system's line ends",
       "# my keys\r\n  rider\t1   z q\ts d  \r\n\r\n#volume 3\n", azerty},
      {"no line end at the end", "rider 1 z q s d", azerty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parsed(c.text), c.expected);
    EXPECT_EQ(parsed(settingsText(c.expected)), c.expected) << settingsText(c.expected);
  }
}

TEST(PlayerSettings, AFileThatCannotBeUsedIsRefusedOnItsLine) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t line;
    std::string says;  // the whole message, or its start when it ends in "..."
  };
  const Case cases[] = {
      {"two riders share a key, both named", "rider 1 i a s d\nrider 2 i j k l\n", 2,
       "rider 2's up key \"i\" is rider 1's up key already (line 1): two riders cannot share a "
       "key"},
      {"the same, the other way round", "rider 2 i j k l\nrider 1 z q s i\n", 2,
       "rider 1's right key \"i\" is rider 2's up key already (line 1): two riders cannot share "
       "a key"},
      {"a key of a rider the file leaves as the game's", "rider 2 w x c v\n", 1,
       "rider 2's up key \"w\" is rider 1's up key already (the game's own, as rider 1 has no "
       "line): two riders cannot share a key"},
      {"by position, the digits' rider's place", "keys by position\nrider 1 8 a s d\n", 2,
       "rider 1's up key \"8\" is rider 4's up key already (the game's own, as rider 4 has no "
       "line): two riders cannot share a key"},
      {"one rider's key twice", "rider 1 w w s d\n", 1,
       "rider 1 has the key \"w\" twice: as its up and left key"},
      {"a rider out of range", "rider 5 a b c d\n", 1,
       "expected \"rider\", a rider from 1 to 4 and its four keys"},
      {"a rider with a leading zero", "rider 01 a b c d\n", 1,
       "expected \"rider\", a rider from 1 to 4 and its four keys"},
      {"three keys", "rider 1 a b c\n", 1,
       "expected rider 1's four keys after its number: up, left, down, right"},
      {"five keys", "# keys\nrider 1 a b c d e\n", 2,
       "expected rider 1's four keys after its number: up, left, down, right"},
      {"a rider given twice", "rider 3 u h j k\n\nrider 3 u h j k\n", 3,
       "rider 3's keys are given twice (first on line 1)"},
      {"by position, a capital", "keys by position\nrider 1 W A S D\n", 2,
       "\"W\" is no key's place: by position a key is named as a US keyboard types it without "
       "Shift (a to z, 0 to 9, ` - = [ ] \\ ; ' , . /) or up, down, left, right, home, end, "
       "pageup, pagedown, insert, delete, space or tab"},
      {"by position, a character of another layout", "keys by position\nrider 4 \u00e9 4 5 6\n", 2,
       "\"\u00e9\" is no key's place: ..."},
      {"Enter as a rider's key", "rider 1 enter a s d\n", 1,
       "\"enter\" is no key a rider may have: a key is one character, or up, down, left, right, "
       "home, end, pageup, pagedown, insert, delete, space or tab"},
      {"two characters", "rider 1 ww a s d\n", 1, "\"ww\" is no key a rider may have: ..."},
      {"a character code page 437 lacks", "rider 1 \u20ac a s d\n", 1,
       "\"\u20ac\" is no key a rider may have: ..."},
      {"a control character", std::string{"rider 1 \x01 a s d\n"}, 1,
       "\"\\x01\" is no key a rider may have: ..."},
      {"another reading", "keys by qwerty\n", 1,
       "expected \"keys by character\" or \"keys by position\""},
      {"the reading twice", "keys by position\n\nkeys by character\n", 3,
       "the keys' reading is given twice (first on line 1)"},
      {"too loud", "volume 101\n", 1, "the volume must be a whole number from 0 to 100"},
      {"a volume with a leading zero", "volume 050\n", 1,
       "the volume must be a whole number from 0 to 100, written without leading zeros: 50"},
      {"a volume in words", "volume loud\n", 1, "the volume must be a whole number from 0 to 100"},
      {"a volume with no number", "volume\n", 1, "expected \"volume\" and a number from 0 to 100"},
      {"the volume twice", "volume 5\nvolume 6\n", 2,
       "the volume is given twice (first on line 1)"},
      {"a line of something else", "rider 1 w a s d\nspeed 3\n", 2,
       "expected \"keys by character\", \"keys by position\", \"rider N\" and its four keys, "
       "\"volume N\", or a comment starting with #; not \"speed\""},
      {"a long field, cut in the message", std::string(100, 'x') + "\n", 1,
       "expected \"keys by character\", \"keys by position\", \"rider N\" and its four keys, "
       "\"volume N\", or a comment starting with #; not \"" +
           std::string(32, 'x') + "\"..."},
      {"too large for settings", std::string(70000, '#'), 0, "the file is too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto read = parseSettings(c.text);
    ASSERT_TRUE(std::holds_alternative<SettingsFault>(read));
    const SettingsFault& fault = std::get<SettingsFault>(read);
    EXPECT_EQ(fault.line, c.line) << fault.message;
    if (c.says.ends_with("...")) {
      EXPECT_EQ(fault.message.rfind(c.says.substr(0, c.says.size() - 3), 0), 0u) << fault.message;
    } else {
      EXPECT_EQ(fault.message, c.says);
    }
  }
}

TEST(PlayerSettings, TheChosenKeysMakeTheGamesKeysAtThePlatformsEdge) {
  const std::string setAside{keys::kSetAside};
  const KeyTranslation characters = keyTranslation(parsed(
      "rider 1 z q s d\nrider 3 home end pageup pagedown\nrider 4 \u00e9 \u00e7 \u00e0 )\n"));
  struct Typed {
    std::string typed;
    std::string game;
  };
  const Typed typed[] = {
      {"z", "w"},
      {"q", "a"},
      {"d", "d"},
      {"w", setAside},
      {"a", setAside},
      {std::string{keys::kHome}, std::string{keys::kUp}},
      {std::string{keys::kPageDown}, std::string{keys::kRight}},
      {std::string{keys::kUp}, setAside},
      {"\x82", "8"},  // é in code page 437
      {")", "6"},
      {"8", setAside},
      {"i", "i"},  // rider 2 keeps the game's keys
      {"x", "x"},
  };
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.typed);
    EXPECT_EQ(characters.typed(t.typed), t.game);
  }

  const KeyTranslation places = keyTranslation(parsed("keys by position\n"));
  ASSERT_TRUE(places.byPosition());
  EXPECT_EQ(places.wentDown("w", std::nullopt), "w");
  EXPECT_EQ(places.wentDown("8", std::nullopt), "8");
  EXPECT_EQ(places.wentDown("up", std::string{keys::kUp}), std::string{keys::kUp});
  EXPECT_EQ(places.wentDown("z", std::nullopt), setAside);
}

TEST(PlayerSettings, KeyNamesAndTheTextsTheyStandFor) {
  struct Case {
    std::string name;
    std::string text;
  };
  const Case cases[] = {
      {"w", "w"},
      {"W", "W"},
      {"8", "8"},
      {"#", "#"},
      {"up", std::string{keys::kUp}},
      {"delete", std::string{keys::kDelete}},
      {"space", " "},
      {"tab", std::string{keys::kTab}},
      {"\u00e9", "\x82"},
      {"\u00df", "\xe1"},  // ß on a QWERTZ keyboard
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keyTextOfName(c.name), c.text);
    EXPECT_EQ(nameOfKeyText(c.text), c.name);
  }
  for (const std::string& text :
       {std::string{keys::kEscape}, std::string{keys::kEnter}, std::string{keys::kBackspace},
        std::string{keys::kF1}, std::string{keys::kSetAside}, std::string{"\x01"}, std::string{}}) {
    EXPECT_EQ(nameOfKeyText(text), std::nullopt);
  }
  for (const char* name : {"esc", "enter", "f1", "", "ww", " "}) {
    EXPECT_EQ(keyTextOfName(name), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace korva
