// Browser key events against the key texts a PC keyboard buffer would hold: the desktop's.
#include "platform/web/dom_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "round/round.h"

namespace korva {
namespace {

std::string ext(char scanCode) {
  return std::string{'\0', scanCode};
}

struct KeyCase {
  const char* name;
  DomKeyDown event;
  std::optional<std::string> text;
  bool stopsBrowserAction;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

DomKeyDown withCtrl(const char* key) {
  return {.key = key, .ctrl = true};
}

const KeyCase kKeyCases[] = {
    {"LowerCaseLetter", {.key = "w"}, "w", true},
    {"ShiftOrCapsLockLetter", {.key = "W"}, "W", true},
    {"Digit", {.key = "8"}, "8", true},
    {"KeypadDigitWithNumLockOn", {.key = "4"}, "4", true},
    {"Space", {.key = " "}, " ", true},
    {"Punctuation", {.key = "/"}, "/", true},
    {"LetterOfCodePage437", {.key = "\xc3\xa9"}, "\x82", true},                   // é
    {"CharacterCodePage437Lacks", {.key = "\xe2\x82\xac"}, std::nullopt, false},  // €
    {"TwoCharacters", {.key = "ab"}, std::nullopt, false},
    {"BrokenUtf8", {.key = "\xc3"}, std::nullopt, false},
    {"Escape", {.key = "Escape"}, "\x1b", true},
    {"ShiftedLeftArrow", {.key = "ArrowLeft", .shift = true}, std::string{"\0s", 2}, true},
    {"ShiftedRightArrow", {.key = "ArrowRight", .shift = true}, std::string{"\0t", 2}, true},
    {"ShiftedUpArrowIsTheArrow", {.key = "ArrowUp", .shift = true}, std::string{"\0H", 2}, true},
    {"ShiftedLetter", {.key = "W", .shift = true}, "W", true},
    {"Enter", {.key = "Enter"}, "\r", true},
    {"Backspace", {.key = "Backspace"}, "\b", true},
    {"Tab", {.key = "Tab"}, "\t", true},
    {"Up", {.key = "ArrowUp"}, ext('H'), true},
    {"Right", {.key = "ArrowRight"}, ext('M'), true},
    {"Down", {.key = "ArrowDown"}, ext('P'), true},
    {"Left", {.key = "ArrowLeft"}, ext('K'), true},
    {"Home", {.key = "Home"}, ext('G'), true},
    {"End", {.key = "End"}, ext('O'), true},
    {"PageUp", {.key = "PageUp"}, ext('I'), true},
    {"PageDown", {.key = "PageDown"}, ext('Q'), true},
    {"Insert", {.key = "Insert"}, ext('R'), true},
    {"Delete", {.key = "Delete"}, ext('S'), true},
    {"F1TypesButKeepsHelp", {.key = "F1"}, ext(';'), false},
    {"F5TypesButStillReloads", {.key = "F5"}, ext('?'), false},
    {"F10", {.key = "F10"}, ext('D'), false},
    {"F11IsTheBrowsers", {.key = "F11"}, std::nullopt, false},
    {"F12IsTheBrowsers", {.key = "F12"}, std::nullopt, false},
    {"HeldArrowRepeats", {.key = "ArrowLeft", .repeat = true}, ext('K'), true},
    {"KeypadFiveWithNumLockOff", {.key = "Clear"}, std::nullopt, false},
    {"ShiftAlone", {.key = "Shift"}, std::nullopt, false},
    {"CapsLockAlone", {.key = "CapsLock"}, std::nullopt, false},
    {"DeadKey", {.key = "Dead"}, std::nullopt, false},
    {"Unidentified", {.key = "Unidentified"}, std::nullopt, false},
    {"Nothing", {.key = ""}, std::nullopt, false},
    {"CtrlLetterIsTheBrowsers", withCtrl("r"), std::nullopt, false},
    {"CtrlArrowIsTheBrowsers", withCtrl("ArrowLeft"), std::nullopt, false},
    {"AltArrowIsTheBrowsers", {.key = "ArrowLeft", .alt = true}, std::nullopt, false},
    {"MetaLetterIsTheDesktops", {.key = "w", .meta = true}, std::nullopt, false},
    {"AltEnterIsNoKey", {.key = "Enter", .alt = true}, std::nullopt, false},
};

class DomKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DomKeyTest, TypesTheDesktopsKeyText) {
  EXPECT_EQ(keyTextFor(GetParam().event), GetParam().text);
}

TEST_P(DomKeyTest, StopsTheBrowsersActionOnlyForTheGamesKeys) {
  EXPECT_EQ(stopsBrowserAction(GetParam().event), GetParam().stopsBrowserAction);
}

INSTANTIATE_TEST_SUITE_P(Keys, DomKeyTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& param) { return std::string{param.param.name}; });

// The names a browser gives the arrows and Escape, and the letters and digits as typed.
const char* const kRoundKeyNames[] = {"w", "a", "s",       "d",         "i",         "j",
                                      "k", "l", "ArrowUp", "ArrowLeft", "ArrowDown", "ArrowRight",
                                      "8", "4", "5",       "6",         "Escape"};

TEST(DomKeys, EverySteeringKeyAndEscapeCanBeTyped) {
  for (const SteeringKey& steering : SteeringKeyTable) {
    bool typed = false;
    for (const char* name : kRoundKeyNames) {
      typed = typed || keyTextFor({.key = name}) == std::string{steering.text};
    }
    EXPECT_TRUE(typed) << "rider " << steering.rider << "'s key " << steering.text.size()
                       << " characters long";
  }
  EXPECT_EQ(keyTextFor({.key = "Escape"}), keys::kEscape);
}

TEST(DomKeys, ArrowsAreTheRoundsExtendedKeys) {
  EXPECT_EQ(keyTextFor({.key = "ArrowUp"}), keys::kUp);
  EXPECT_EQ(keyTextFor({.key = "ArrowRight"}), keys::kRight);
  EXPECT_EQ(keyTextFor({.key = "ArrowDown"}), keys::kDown);
  EXPECT_EQ(keyTextFor({.key = "ArrowLeft"}), keys::kLeft);
}

// The game's keys chosen as the settings make them: every steering key the game's own (or rider
// 1 on Z Q S D by character), the others set aside unless chosen.
KeyTranslation chosen(KeyReading reading, std::vector<ChosenKey> keys) {
  std::vector<std::string> gameKeys;
  for (const SteeringKey& steering : SteeringKeyTable) gameKeys.emplace_back(steering.text);
  for (const SteeringKey& steering : SteeringKeyTable) {
    if (steering.rider != 1) {
      keys.push_back({reading == KeyReading::ByPosition && steering.text.size() == 2
                          ? std::string{steering.heading == Heading::Up     ? "up"
                                        : steering.heading == Heading::Down ? "down"
                                        : steering.heading == Heading::Left ? "left"
                                                                            : "right"}
                          : std::string{steering.text},
                      std::string{steering.text}});
    }
  }
  return KeyTranslation{reading, std::move(keys), gameKeys};
}

// An AZERTY keyboard as the browser tells it: the key at W's place types z (code KeyW, key z).
TEST(DomKeys, ChosenKeysBecomeTheGamesByCharacterAndByPosition) {
  const KeyTranslation byPosition =
      chosen(KeyReading::ByPosition, {{"w", "w"}, {"a", "a"}, {"s", "s"}, {"d", "d"}});
  const KeyTranslation byCharacter =
      chosen(KeyReading::ByCharacter, {{"z", "w"}, {"q", "a"}, {"s", "s"}, {"d", "d"}});
  const std::string setAside{keys::kSetAside};
  struct Case {
    const char* name;
    const KeyTranslation* translation;
    DomKeyDown event;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"nothing chosen", nullptr, {.key = "z", .code = "KeyW"}, "z"},
      {"by position: W's place typing z", &byPosition, {.key = "z", .code = "KeyW"}, "w"},
      {"by position: Z's place typing w", &byPosition, {.key = "w", .code = "KeyZ"}, setAside},
      {"by position: A's place typing q", &byPosition, {.key = "q", .code = "KeyA"}, "a"},
      {"by position: the main row's 8 typing _", &byPosition, {.key = "_", .code = "Digit8"}, "8"},
      {"by position: the keypad's 8 with Num Lock off",
       &byPosition,
       {.key = "ArrowUp", .code = "Numpad8"},
       "8"},
      {"by position: the arrow at its place",
       &byPosition,
       {.key = "ArrowUp", .code = "ArrowUp"},
       ext('H')},
      {"by position: Escape", &byPosition, {.key = "Escape", .code = "Escape"}, "\x1b"},
      {"by position: a place nobody chose", &byPosition, {.key = "x", .code = "KeyX"}, setAside},
      {"by position: a key of no place",
       &byPosition,
       {.key = "<", .code = "IntlBackslash"},
       std::nullopt},
      {"by position: Control held",
       &byPosition,
       {.key = "z", .code = "KeyW", .ctrl = true},
       std::nullopt},
      {"by character: z is rider 1's up", &byCharacter, {.key = "z", .code = "KeyW"}, "w"},
      {"by character: w is nobody's now", &byCharacter, {.key = "w", .code = "KeyZ"}, setAside},
      {"by character: Shift+z is another key", &byCharacter, {.key = "Z", .code = "KeyW"}, "Z"},
      {"by character: rider 3's arrows stay",
       &byCharacter,
       {.key = "ArrowUp", .code = "ArrowUp"},
       ext('H')},
      // The page's pads and touch type the game's own keys, whatever was chosen.
      {"a pad's key by character", &byCharacter, {.key = "w", .code = kGameKeyCode}, "w"},
      {"a pad's key by position", &byPosition, {.key = "w", .code = kGameKeyCode}, "w"},
      {"a pad's arrow", &byPosition, {.key = "ArrowUp", .code = kGameKeyCode}, ext('H')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gameKeyTextFor(c.event, c.translation), c.text) << c.name;
  }
}

TEST(DomKeys, OnlyAltEnterSwitchesFullScreen) {
  EXPECT_TRUE(isFullScreenToggle({.key = "Enter", .alt = true}));
  EXPECT_FALSE(isFullScreenToggle({.key = "Enter"}));
  EXPECT_FALSE(isFullScreenToggle({.key = "Enter", .ctrl = true, .alt = true}));
  EXPECT_FALSE(isFullScreenToggle({.key = "a", .alt = true}));
}

}  // namespace
}  // namespace korva
