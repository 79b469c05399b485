// The keys' screen.
#include "runs/key_choice.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/colour_table.h"
#include "core/rider_table.h"
#include "platform/code_page_437.h"
#include "platform/utf8.h"

namespace korva {
namespace {

constexpr int kTitleRow = 2;
constexpr int kExplanationRow = 4;
constexpr int kTableHeadRow = 10;
constexpr int kNameColumn = 4;
constexpr int kFirstKeyColumn = 18;
constexpr int kKeyColumnWidth = 12;
constexpr int kPromptRow = 17;
constexpr int kRefusalRow = 19;
constexpr int kHelpRow = 22;
constexpr int kReadingRow = 26;
constexpr int kKeptInRow = 28;
constexpr int kColumns = 80;

constexpr std::size_t kKeysAsked = kRiderCount * kRiderKeyCount;

// A key's name, a path, in code page 437 for the screen; what it lacks as "?".
std::string onScreen(std::string_view utf8) {
  std::string text;
  for (const char32_t character : decodeUtf8(utf8)) {
    const auto code = codePage437FromUnicode(character);
    text += code ? static_cast<char>(*code) : '?';
  }
  return text;
}

std::string upperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

class KeyScreen {
 public:
  KeyScreen(Display& display, std::string_view keptIn) : display_(display), keptIn_(keptIn) {}

  void begin() {
    display_.setMode(DisplayMode::Graphics640x480);
    applyColourTable(display_.frame);
  }

  void clear() { display_.clearScreen(); }

  void line(int row, int column, int colour, std::string_view text) {
    TextGrid& grid = display_.text;
    grid.setPosition(row, column);
    grid.setColour(colour);
    std::string shown{text.substr(0, static_cast<std::size_t>(kColumns - column + 1))};
    grid.print(shown);
  }

  void title() { line(kTitleRow, 3, colour::kWhite, "KORVA  -  THE RIDERS' KEYS"); }

  void keptIn() { line(kKeptInRow, 3, colour::kGrey, "KEPT IN " + onScreen(keptIn_)); }

  // The riders' keys so far, the one asked for marked; none marked for the summary.
  void table(const PlayerSettings& settings, std::optional<std::size_t> asked) {
    for (std::size_t role = 0; role < kRiderKeyCount; ++role) {
      line(kTableHeadRow, kFirstKeyColumn + static_cast<int>(role) * kKeyColumnWidth, colour::kGrey,
           upperCase(std::string{kRiderKeyRoles[role]}));
    }
    for (int rider = 1; rider <= kRiderCount; ++rider) {
      const int row = kTableHeadRow + rider;
      line(row, kNameColumn, riderColour(rider),
           std::to_string(rider) + " " + std::string{riderName(rider)});
      for (std::size_t role = 0; role < kRiderKeyCount; ++role) {
        const std::size_t index = static_cast<std::size_t>(rider - 1) * kRiderKeyCount + role;
        const bool marked = asked && *asked == index;
        const int column = kFirstKeyColumn + static_cast<int>(role) * kKeyColumnWidth - 2;
        line(row, column, marked ? colour::kWhite : riderColour(rider),
             (marked ? "> " : "  ") + onScreen(settings.keys[rider][role]));
      }
    }
  }

 private:
  Display& display_;
  std::string_view keptIn_;
};

std::string readingLine(KeyReading reading) {
  return reading == KeyReading::ByPosition
             ? "KEYS READ BY POSITION: BY THEIR PLACE, NAMED AS ON A US KEYBOARD"
             : "KEYS READ BY CHARACTER: BY WHAT THEY TYPE, A CAPITAL BEING SHIFT AND ITS KEY";
}

// The next key typed, as the keyboard's edge gives it.
std::string nextKey(Keyboard& keyboard) {
  for (;;) {
    std::string key = keyboard.pollKey();
    if (!key.empty()) return key;
    keyboard.waitForTypedKey();
  }
}

// How the keys are to be read: nothing when the player left.
std::optional<KeyReading> askReading(KeyScreen& screen, Keyboard& keyboard, KeyReading current) {
  screen.clear();
  screen.title();
  screen.line(kExplanationRow, 3, colour::kWhite, "HOW SHALL THE RIDERS' KEYS BE READ?");
  screen.line(kExplanationRow + 2, 5, colour::kYellow, "C");
  screen.line(kExplanationRow + 2, 9, colour::kWhite,
              "BY THE CHARACTER EACH KEY TYPES, AS THE GAME'S OWN KEYS ARE");
  screen.line(kExplanationRow + 4, 5, colour::kYellow, "P");
  screen.line(kExplanationRow + 4, 9, colour::kWhite,
              "BY EACH KEY'S PLACE ON THE KEYBOARD, WHATEVER IT TYPES: THE SAME");
  screen.line(kExplanationRow + 5, 9, colour::kWhite,
              "PLACES UNDER THE FINGERS ON AZERTY, QWERTZ OR ANY LAYOUT");
  screen.line(kHelpRow, 3, colour::kGrey,
              "ENTER KEEPS " +
                  std::string{current == KeyReading::ByPosition ? "BY POSITION" : "BY CHARACTER"} +
                  "   ESCAPE LEAVES WITHOUT SAVING");
  screen.keptIn();
  for (;;) {
    const std::string key = nextKey(keyboard);
    if (key == keys::kEscape) return std::nullopt;
    if (key == keys::kEnter) return current;
    if (key == "c" || key == "C") return KeyReading::ByCharacter;
    if (key == "p" || key == "P") return KeyReading::ByPosition;
  }
}

// The name a key pressed has in the settings, read as `reading` says; nothing for a key no rider
// may have.
std::optional<std::string> chosenName(KeyReading reading, std::string_view key) {
  if (reading == KeyReading::ByPosition) {
    const auto position = positionOfKeyText(key);
    if (!position) return std::nullopt;
    return std::string{*position};
  }
  return nameOfKeyText(key);
}

}  // namespace

KeyTranslation positionNaming() {
  std::vector<ChosenKey> named;
  for (const std::string_view position : kKeyPositions) {
    named.push_back({std::string{position}, positionKeyText(position)});
  }
  return KeyTranslation{KeyReading::ByPosition, std::move(named), {}};
}

std::optional<PlayerSettings> chooseKeys(Display& display, Keyboard& keyboard, KeyTranslation& edge,
                                         const PlayerSettings& current, std::string_view keptIn) {
  // Whatever way this ends, the keyboard reads keys as before.
  struct Restore {
    KeyTranslation& edge;
    KeyTranslation before;
    ~Restore() { edge = std::move(before); }
  } restore{edge, edge};

  KeyScreen screen(display, keptIn);
  screen.begin();
  keyboard.discardTypedKeys();
  PlayerSettings settings = current;
  for (;;) {
    const auto reading = askReading(screen, keyboard, settings.reading);
    if (!reading) return std::nullopt;
    if (*reading != settings.reading) {
      // A key by character may name no place, and the other way round: the game's own keys are
      // keys of both.
      for (int rider = 1; rider <= kRiderCount; ++rider) settings.keys[rider] = gameKeysOf(rider);
      settings.reading = *reading;
    }
    edge = settings.reading == KeyReading::ByPosition ? positionNaming() : KeyTranslation{};
    keyboard.discardTypedKeys();

    std::size_t asked = 0;
    std::string refusal;
    bool backToReading = false;
    while (!backToReading) {
      screen.clear();
      screen.title();
      screen.line(kReadingRow, 3, colour::kGrey, readingLine(settings.reading));
      screen.keptIn();
      if (asked == kKeysAsked) {
        screen.table(settings, std::nullopt);
        screen.line(kPromptRow, 3, colour::kWhite, "THESE ARE THE RIDERS' KEYS: SAVE THEM?");
        screen.line(kHelpRow, 3, colour::kGrey,
                    "ENTER SAVES THEM   BACKSPACE GOES BACK   ESCAPE LEAVES WITHOUT SAVING");
        const std::string key = nextKey(keyboard);
        if (key == keys::kEnter) return settings;
        if (key == keys::kEscape) return std::nullopt;
        if (key == keys::kBackspace) --asked;
        continue;
      }
      const int rider = static_cast<int>(asked / kRiderKeyCount) + 1;
      const std::size_t role = asked % kRiderKeyCount;
      screen.line(kExplanationRow, 3, colour::kWhite,
                  "ONE KEY AT A TIME: PRESS THE KEY ASKED FOR BELOW, FOR THE KEY MARKED >.");
      screen.table(settings, asked);
      screen.line(kPromptRow, 3, colour::kWhite,
                  "PRESS RIDER " + std::to_string(rider) + "'S (" + std::string{riderName(rider)} +
                      ") " + upperCase(std::string{kRiderKeyRoles[role]}) + " KEY");
      if (!refusal.empty()) screen.line(kRefusalRow, 3, colour::kRed, refusal);
      screen.line(kHelpRow, 3, colour::kGrey,
                  "ENTER KEEPS THE KEY SHOWN  BACKSPACE GOES BACK  ESCAPE LEAVES WITHOUT SAVING");
      refusal.clear();
      const std::string key = nextKey(keyboard);
      if (key == keys::kEscape) return std::nullopt;
      if (key == keys::kBackspace) {
        if (asked == 0) {
          backToReading = true;
        } else {
          --asked;
        }
        continue;
      }
      std::optional<std::string> name = key == keys::kEnter
                                            ? std::optional<std::string>{settings.keys[rider][role]}
                                            : chosenName(settings.reading, key);
      if (!name) {
        refusal = "THAT KEY CANNOT BE A RIDER'S: TRY ANOTHER";
        continue;
      }
      // Only the keys chosen before it: each one after it is asked for in its turn.
      for (std::size_t before = 0; before < asked && refusal.empty(); ++before) {
        const int otherRider = static_cast<int>(before / kRiderKeyCount) + 1;
        const std::size_t otherRole = before % kRiderKeyCount;
        if (settings.keys[otherRider][otherRole] != *name) continue;
        refusal = onScreen(*name) + " IS RIDER " + std::to_string(otherRider) + "'S " +
                  upperCase(std::string{kRiderKeyRoles[otherRole]}) + " KEY ALREADY";
      }
      if (!refusal.empty()) continue;
      settings.keys[rider][role] = std::move(*name);
      ++asked;
    }
    edge = restore.before;
  }
}

}  // namespace korva
