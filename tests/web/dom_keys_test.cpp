// Browser key events against the key texts a PC keyboard buffer would hold: the desktop's.
#include "platform/web/dom_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

TEST(DomKeys, OnlyAltEnterSwitchesFullScreen) {
  EXPECT_TRUE(isFullScreenToggle({.key = "Enter", .alt = true}));
  EXPECT_FALSE(isFullScreenToggle({.key = "Enter"}));
  EXPECT_FALSE(isFullScreenToggle({.key = "Enter", .ctrl = true, .alt = true}));
  EXPECT_FALSE(isFullScreenToggle({.key = "a", .alt = true}));
}

}  // namespace
}  // namespace korva
