// Window-system key events against the texts a PC keyboard buffer would hold.
#include "platform/sdl/key_mapping.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "platform/key_texts.h"
#include "sdl_events.h"
#include "settings/player_settings.h"

namespace korva {
namespace {

using test::keyDown;
using test::keyRepeat;
using test::keyUp;
using test::textInput;

using Keys = std::vector<std::string>;

// The braces matter: they build a string of two characters, a zero and the scan code. With
// parentheses the same arguments would mean zero copies of scanCode, an empty string. Up, for
// example, is the zero followed by 'H'.
std::string ext(char scanCode) {
  return std::string{'\0', scanCode};
}

struct KeyCase {
  // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  SDL_Event event;
  // The texts in the order they are typed; an empty list means the event puts no key in the
  // buffer.
  Keys expected;
};

// GoogleTest finds this overload through the type's namespace and prints the row's name in its
// messages, where it would otherwise dump the bytes of the whole struct.
void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

// SDL reports Num Lock as a modifier bit on the key event, and the keypad rows depend on it.
constexpr Uint16 kNumLock = KMOD_NUM;

const KeyCase kKeyCases[] = {
    {"Escape", keyDown(SDLK_ESCAPE), {"\x1b"}},
    {"Enter", keyDown(SDLK_RETURN), {"\r"}},
    {"KeypadEnter", keyDown(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, kNumLock), {"\r"}},
    {"Backspace", keyDown(SDLK_BACKSPACE), {"\b"}},
    {"Tab", keyDown(SDLK_TAB), {"\t"}},
    {"Up", keyDown(SDLK_UP), {ext('H')}},
    {"Right", keyDown(SDLK_RIGHT), {ext('M')}},
    {"Down", keyDown(SDLK_DOWN), {ext('P')}},
    {"Left", keyDown(SDLK_LEFT), {ext('K')}},
    {"Home", keyDown(SDLK_HOME), {ext('G')}},
    {"End", keyDown(SDLK_END), {ext('O')}},
    {"PageUp", keyDown(SDLK_PAGEUP), {ext('I')}},
    {"PageDown", keyDown(SDLK_PAGEDOWN), {ext('Q')}},
    {"Insert", keyDown(SDLK_INSERT), {ext('R')}},
    {"Delete", keyDown(SDLK_DELETE), {ext('S')}},
    {"F1", keyDown(SDLK_F1), {ext(';')}},
    {"F2", keyDown(SDLK_F2), {ext('<')}},
    {"F6", keyDown(SDLK_F6), {ext('@')}},
    {"F10", keyDown(SDLK_F10), {ext('D')}},
    {"F11HasNoCode", keyDown(SDLK_F11), {}},
    {"ShiftedArrowIsStillTheArrow", keyDown(SDLK_UP, SDL_SCANCODE_UP, KMOD_LSHIFT), {ext('H')}},
    {"ShiftedLeftArrowHasItsOwnCode",
     keyDown(SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LSHIFT),
     {ext('s')}},
    {"ShiftedRightArrowHasItsOwnCode",
     keyDown(SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_RSHIFT),
     {ext('t')}},
    {"HeldArrowRepeats", keyRepeat(SDLK_LEFT), {ext('K')}},
    {"HeldEscapeRepeats", keyRepeat(SDLK_ESCAPE), {"\x1b"}},
    {"AltEnterIsNoKey", keyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT), {}},
    {"AltKeypadEnterIsNoKey", keyDown(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_RALT), {}},
    {"KeypadEightWithoutNumLock", keyDown(SDLK_KP_8, SDL_SCANCODE_KP_8), {ext('H')}},
    {"KeypadSixWithoutNumLock", keyDown(SDLK_KP_6, SDL_SCANCODE_KP_6), {ext('M')}},
    {"KeypadTwoWithoutNumLock", keyDown(SDLK_KP_2, SDL_SCANCODE_KP_2), {ext('P')}},
    {"KeypadFourWithoutNumLock", keyDown(SDLK_KP_4, SDL_SCANCODE_KP_4), {ext('K')}},
    {"KeypadSevenWithoutNumLock", keyDown(SDLK_KP_7, SDL_SCANCODE_KP_7), {ext('G')}},
    {"KeypadOneWithoutNumLock", keyDown(SDLK_KP_1, SDL_SCANCODE_KP_1), {ext('O')}},
    {"KeypadNineWithoutNumLock", keyDown(SDLK_KP_9, SDL_SCANCODE_KP_9), {ext('I')}},
    {"KeypadThreeWithoutNumLock", keyDown(SDLK_KP_3, SDL_SCANCODE_KP_3), {ext('Q')}},
    {"KeypadZeroWithoutNumLock", keyDown(SDLK_KP_0, SDL_SCANCODE_KP_0), {ext('R')}},
    {"KeypadPointWithoutNumLock", keyDown(SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD), {ext('S')}},
    {"KeypadFiveWithoutNumLock", keyDown(SDLK_KP_5, SDL_SCANCODE_KP_5), {}},
    // With Num Lock on the digit arrives as typed text, never twice.
    {"KeypadEightWithNumLock", keyDown(SDLK_KP_8, SDL_SCANCODE_KP_8, kNumLock), {}},
    {"LetterKeyDownLeavesItToText", keyDown(SDLK_w, SDL_SCANCODE_W), {}},
    {"ShiftAlone", keyDown(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT), {}},
    {"KeyUp", keyUp(SDLK_ESCAPE), {}},
    {"TypedLetter", textInput("w"), {"w"}},
    {"TypedCapital", textInput("W"), {"W"}},
    {"TypedDigit", textInput("8"), {"8"}},
    {"TypedSpace", textInput(" "), {" "}},
    {"TypedTilde", textInput("~"), {"~"}},
    {"CedillaC", textInput("\u00C7"), {"\x80"}},
    {"UUmlaut", textInput("\u00FC"), {"\x81"}},
    {"EAcute", textInput("\u00E9"), {"\x82"}},
    {"YUmlaut", textInput("\u00FF"), {"\x98"}},
    {"Pound", textInput("\u00A3"), {"\x9C"}},
    {"Half", textInput("\u00BD"), {"\xAB"}},
    {"SharpS", textInput("\u00DF"), {"\xE1"}},
    {"Micro", textInput("\u00B5"), {"\xE6"}},
    {"Degree", textInput("\u00B0"), {"\xF8"}},
    {"NoBreakSpace", textInput("\u00A0"), {"\xFF"}},
    {"EuroIsNotInTheSet", textInput("\u20AC"), {}},
    {"CjkIsNotInTheSet", textInput("\u65E5"), {}},
    {"SeveralCharactersAreSeveralKeys", textInput("ab"), {"a", "b"}},
    {"UnmappableDroppedOthersKept", textInput("a\u20ACb"), {"a", "b"}},
    {"FourByteCharacterDropped", textInput("\U0001F600x"), {"x"}},
    {"StrayByteDropped", textInput("\xFF"), {}},
    {"CutSequenceDropped", textInput("\xC3"), {}},
    {"BrokenSequenceKeepsWhatFollows", textInput("\xC3q"), {"q"}},
};

// The fixture holds no state; it exists to hand each row to the test as its parameter.
class KeyMappingTest : public testing::TestWithParam<KeyCase> {};

// The comparison covers number and order of the texts, so a character delivered twice fails as
// surely as one that is missing.
TEST_P(KeyMappingTest, GivesTheKeyBufferTexts) {
  EXPECT_EQ(keyTextsFor(GetParam().event), GetParam().expected);
}

// The lambda names each test after its row, in place of GoogleTest's running index, so a single
// case can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Events, KeyMappingTest, testing::ValuesIn(kKeyCases),
                         [](const auto& param) { return std::string{param.param.name}; });

// The keys a player chose, at the edge: an AZERTY keyboard reading the game's places by
// position, and rider 1 on Z Q S D by character.
TEST(KeyMapping, ChosenKeysBecomeTheGamesBeforeTheKeyBuffer) {
  const auto settings = [](const char* text) {
    auto read = parseSettings(text);
    EXPECT_TRUE(std::holds_alternative<PlayerSettings>(read));
    return keyTranslation(std::get<PlayerSettings>(read));
  };
  const KeyTranslation byPosition = settings("keys by position\n");
  const KeyTranslation byCharacter = settings("rider 1 z q s d\n");
  const std::string setAside{keys::kSetAside};
  struct Case {
    const char* name;
    const KeyTranslation& translation;
    SDL_Event event;
    Keys expected;
  };
  const Case cases[] = {
      // AZERTY: the key at W's place types z, the one at Z's types w, Q and A swap too.
      {"place of W, typing z", byPosition, keyDown(SDLK_z, SDL_SCANCODE_W), {"w"}},
      {"its typed z is taken for nothing", byPosition, textInput("z"), {}},
      {"place of Z, typing w", byPosition, keyDown(SDLK_w, SDL_SCANCODE_Z), {setAside}},
      {"place of Q, typing a", byPosition, keyDown(SDLK_a, SDL_SCANCODE_Q), {setAside}},
      {"place of A, typing q", byPosition, keyDown(SDLK_q, SDL_SCANCODE_A), {"a"}},
      {"held, it repeats",
       byPosition,
       test::keyEvent(SDL_KEYDOWN, SDLK_z, SDL_SCANCODE_W, KMOD_NONE, true),
       {"w"}},
      {"the main row's 8 typing _", byPosition, keyDown(SDLK_UNDERSCORE, SDL_SCANCODE_8), {"8"}},
      {"the keypad's 8, Num Lock off", byPosition, keyDown(SDLK_KP_8, SDL_SCANCODE_KP_8), {"8"}},
      {"the keypad's 8, Num Lock on",
       byPosition,
       keyDown(SDLK_KP_8, SDL_SCANCODE_KP_8, kNumLock),
       {"8"}},
      {"arrow up at its place", byPosition, keyDown(SDLK_UP, SDL_SCANCODE_UP), {ext('H')}},
      {"Escape", byPosition, keyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), {"\x1b"}},
      {"Enter", byPosition, keyDown(SDLK_RETURN, SDL_SCANCODE_RETURN), {"\r"}},
      {"Control with a rider's place", byPosition, keyDown(SDLK_z, SDL_SCANCODE_W, KMOD_LCTRL), {}},
      {"Alt+Enter", byPosition, keyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT), {}},
      {"Shift alone", byPosition, keyDown(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT), {}},
      {"a key up",
       byPosition,
       test::keyEvent(SDL_KEYUP, SDLK_z, SDL_SCANCODE_W, KMOD_NONE, false),
       {}},
      {"typed z is rider 1's up", byCharacter, textInput("z"), {"w"}},
      {"typed q is rider 1's left", byCharacter, textInput("q"), {"a"}},
      {"typed w is nobody's now", byCharacter, textInput("w"), {setAside}},
      {"Shift+z is another key", byCharacter, textInput("Z"), {"Z"}},
      {"the letter's key down leaves it to its text",
       byCharacter,
       keyDown(SDLK_z, SDL_SCANCODE_W),
       {}},
      {"rider 3's arrows stay the game's",
       byCharacter,
       keyDown(SDLK_UP, SDL_SCANCODE_UP),
       {ext('H')}},
      {"other typing as it types", byCharacter, textInput("x8"), {"x", "8"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyTextsFor(c.event, c.translation), c.expected) << c.name;
  }
}

// Whether a wait ending at this key must let its typed character arrive.
TEST(KeyMapping, KnowsWhichKeysTypeACharacterLater) {
  struct Case {
    // Used only in failure messages, so unlike the names in the table above it may contain spaces
    // and commas.
    const char* name;
    SDL_Event event;
    bool types;
  };
  // The answer depends on modifiers as well as on the key: Control stops w from typing, and keypad
  // 8 types only with Num Lock on, while keypad plus types either way. SDL gives a printable key
  // its character's code point as key code, so 0xE4 is a letter outside ASCII that must still
  // count.
  const Case cases[] = {
      {"letter", keyDown(SDLK_w, SDL_SCANCODE_W), true},
      {"shifted letter", keyDown(SDLK_w, SDL_SCANCODE_W, KMOD_LSHIFT), true},
      {"control letter", keyDown(SDLK_w, SDL_SCANCODE_W, KMOD_LCTRL), false},
      {"space", keyDown(SDLK_SPACE, SDL_SCANCODE_SPACE), true},
      {"letter of another layout", keyDown(0xE4, SDL_SCANCODE_APOSTROPHE), true},
      {"shift", keyDown(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT), false},
      {"escape", keyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), false},
      {"enter", keyDown(SDLK_RETURN, SDL_SCANCODE_RETURN), false},
      {"delete", keyDown(SDLK_DELETE, SDL_SCANCODE_DELETE), false},
      {"arrow", keyDown(SDLK_UP, SDL_SCANCODE_UP), false},
      {"F1", keyDown(SDLK_F1, SDL_SCANCODE_F1), false},
      {"keypad digit, Num Lock on", keyDown(SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM), true},
      {"keypad digit, Num Lock off", keyDown(SDLK_KP_8, SDL_SCANCODE_KP_8), false},
      {"keypad plus, Num Lock off", keyDown(SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS), true},
      {"keypad enter", keyDown(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM), false},
  };
  for (const Case& c : cases) {
    // Reading the key member of the event union is valid because every row is built by keyDown.
    EXPECT_EQ(typesText(c.event.key), c.types) << c.name;
  }
}

}  // namespace
}  // namespace korva
