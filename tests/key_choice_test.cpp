// `korva --keys` on the game's screen: each rider's key asked for in turn, read by character or
// by position as chosen, Enter keeping the key shown, Backspace going back, Escape leaving, and a
// key another rider has already refused on the spot, with what the screen says at each prompt.
#include "runs/key_choice.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/scripted_keyboard.h"
#include "platform/key_texts.h"
#include "support/screen_text.h"

namespace korva {
namespace {

constexpr int kPromptRow = 17;
constexpr int kRefusalRow = 19;

// What the screen said, row by row, when the keys' screen waited for a key.
struct Seen {
  std::vector<std::string> rows;
  bool byPosition = false;  // how the keyboard's edge read keys then
  bool says(const std::string& text) const {
    for (const std::string& row : rows) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// Hands the screen its keys one at a time, each after a wait, as a player at the window would.
class PlayerAtTheKeys final : public Keyboard {
 public:
  PlayerAtTheKeys(const Display& display, const KeyTranslation& edge, std::vector<std::string> keys)
      : display_(display), edge_(edge), keys_(keys.begin(), keys.end()) {}

  std::string pollKey() override {
    if (!ready_) return {};
    ready_ = false;
    std::string key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void waitKey() override { waitForTypedKey(); }
  void waitForTypedKey() override {
    const screen_text::Picture picture(display_.frame);
    Seen now;
    for (int row = 1; row <= 30; ++row) {
      std::string text;
      for (int column = 1; column <= 80; ++column) {
        const screen_text::Cell cell = screen_text::readCell(picture, row, column);
        const auto code = cell.code();
        text += cell.blank() ? ' ' : code ? static_cast<char>(*code) : '?';
      }
      now.rows.push_back(text);
    }
    now.byPosition = edge_.byPosition();
    seen.push_back(std::move(now));
    if (keys_.empty()) throw ScriptExhausted{};
    ready_ = true;
  }
  void discardTypedKeys() override {}

  std::vector<Seen> seen;

 private:
  const Display& display_;
  const KeyTranslation& edge_;
  std::deque<std::string> keys_;
  bool ready_ = false;
};

const std::string kEnter{keys::kEnter};
const std::string kEscape{keys::kEscape};
const std::string kBackspace{keys::kBackspace};

std::vector<std::string> keeping(std::size_t count) {
  return std::vector<std::string>(count, kEnter);
}
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Chosen {
  std::optional<PlayerSettings> settings;
  std::vector<Seen> seen;
  bool edgePutBack = false;
};

Chosen choose(const PlayerSettings& current, std::vector<std::string> keys) {
  Display display;
  // What the game reads keys with before and after: rider 1's own choice.
  const KeyTranslation before = keyTranslation(current);
  KeyTranslation edge = before;
  PlayerAtTheKeys player(display, edge, std::move(keys));
  Chosen chosen;
  try {
    chosen.settings =
        chooseKeys(display, player, edge, current, "/home/ann/.config/korva/settings");
  } catch (const ScriptExhausted&) {
    ADD_FAILURE() << "the screen asked for more keys than the player pressed";
  }
  chosen.seen = player.seen;
  chosen.edgePutBack =
      edge.typed("z") == before.typed("z") && edge.byPosition() == before.byPosition();
  return chosen;
}

TEST(KeyChoice, KeysChosenByCharacterAreTheKeysTyped) {
  PlayerSettings expected = defaultSettings();
  expected.keys[1] = {"z", "q", "s", "d"};
  expected.keys[3] = {"home", "end", "pageup", "pagedown"};
  const Chosen chosen = choose(
      defaultSettings(),
      std::vector<std::string>{"c", "z", "q", "s", "d"} + keeping(4) +
          std::vector<std::string>{std::string{keys::kHome}, std::string{keys::kEnd},
                                   std::string{keys::kPageUp}, std::string{keys::kPageDown}} +
          keeping(4) + keeping(1));
  ASSERT_TRUE(chosen.settings);
  EXPECT_EQ(*chosen.settings, expected);
  EXPECT_TRUE(chosen.edgePutBack);
  // The first question, then a prompt for each key, then the whole table to save.
  ASSERT_EQ(chosen.seen.size(), 1u + 16u + 1u);
  EXPECT_TRUE(chosen.seen[0].says("HOW SHALL THE RIDERS' KEYS BE READ?"));
  EXPECT_TRUE(chosen.seen[1].rows[kPromptRow - 1].find("PRESS RIDER 1'S (BLUE) UP KEY") !=
              std::string::npos)
      << chosen.seen[1].rows[kPromptRow - 1];
  EXPECT_TRUE(chosen.seen[2].says("PRESS RIDER 1'S (BLUE) LEFT KEY"));
  EXPECT_TRUE(chosen.seen[2].says("> a"));
  EXPECT_TRUE(chosen.seen[2].says("  z")) << "the key just chosen is in the table";
  EXPECT_TRUE(chosen.seen[16].says("PRESS RIDER 4'S (YELLOW) RIGHT KEY"));
  EXPECT_TRUE(chosen.seen[17].says("ENTER SAVES THEM"));
  EXPECT_TRUE(chosen.seen[17].says("KEPT IN /home/ann/.config/korva/settings"));
  for (const Seen& seen : chosen.seen) EXPECT_FALSE(seen.byPosition);
}

TEST(KeyChoice, KeysChosenByPositionAreTheirPlaces) {
  PlayerSettings expected = defaultSettings();
  expected.reading = KeyReading::ByPosition;
  expected.keys[2] = {"o", "k", "l", ";"};
  const Chosen chosen = choose(
      defaultSettings(), std::vector<std::string>{"p"} + keeping(4) +
                             std::vector<std::string>{positionKeyText("o"), positionKeyText("k"),
                                                      positionKeyText("l"), positionKeyText(";")} +
                             keeping(8) + keeping(1));
  ASSERT_TRUE(chosen.settings);
  EXPECT_EQ(*chosen.settings, expected);
  EXPECT_TRUE(chosen.edgePutBack);
  ASSERT_EQ(chosen.seen.size(), 18u);
  EXPECT_FALSE(chosen.seen[0].byPosition) << "C or P is asked for as typed";
  for (std::size_t i = 1; i < chosen.seen.size(); ++i) EXPECT_TRUE(chosen.seen[i].byPosition) << i;
  EXPECT_TRUE(chosen.seen[1].says("KEYS READ BY POSITION"));
}

TEST(KeyChoice, AKeyAnotherRiderHasOrNoRiderMayHaveIsRefusedOnTheSpot) {
  PlayerSettings expected = defaultSettings();
  expected.keys[1] = {"i", "a", "s", "d"};
  expected.keys[2] = {"u", "j", "k", "l"};
  const Chosen chosen =
      choose(defaultSettings(),
             std::vector<std::string>{"c", "i"} + keeping(3) +
                 // Rider 2's up is i, now rider 1's: kept, it is refused; so is a function key.
                 std::vector<std::string>{kEnter, std::string{keys::kF1}, "a", "u"} + keeping(11) +
                 keeping(1));
  ASSERT_TRUE(chosen.settings);
  EXPECT_EQ(*chosen.settings, expected);
  ASSERT_EQ(chosen.seen.size(), 1u + 16u + 3u + 1u);
  const auto refusal = [&](std::size_t i) { return chosen.seen[i].rows[kRefusalRow - 1]; };
  EXPECT_EQ(refusal(5).find_first_not_of(' '), std::string::npos) << "nothing refused yet";
  EXPECT_NE(refusal(6).find("i IS RIDER 1'S UP KEY ALREADY"), std::string::npos) << refusal(6);
  EXPECT_TRUE(chosen.seen[6].says("PRESS RIDER 2'S (GREEN) UP KEY"));
  EXPECT_NE(refusal(7).find("THAT KEY CANNOT BE A RIDER'S"), std::string::npos) << refusal(7);
  EXPECT_NE(refusal(8).find("a IS RIDER 1'S LEFT KEY ALREADY"), std::string::npos) << refusal(8);
  EXPECT_EQ(refusal(9).find_first_not_of(' '), std::string::npos) << "u is taken";
}

TEST(KeyChoice, BackspaceGoesBackAndEscapeLeavesWithoutSaving) {
  PlayerSettings current = defaultSettings();
  current.volume = 40;
  PlayerSettings expected = current;
  expected.keys[1] = {"x", "a", "s", "d"};
  // z, back, x; from the table to save, back to the last key and forward again.
  const Chosen back =
      choose(current, std::vector<std::string>{"c", "z", kBackspace, "x"} + keeping(15) +
                          std::vector<std::string>{kBackspace, kEnter, kEnter});
  ASSERT_TRUE(back.settings);
  EXPECT_EQ(*back.settings, expected) << "the volume stays as it was";

  // Backspace at the first key goes back to the question, where P reads keys by position.
  const Chosen toTheQuestion =
      choose(current, std::vector<std::string>{"c", kBackspace, "p"} + keeping(16) + keeping(1));
  ASSERT_TRUE(toTheQuestion.settings);
  EXPECT_EQ(toTheQuestion.settings->reading, KeyReading::ByPosition);
  EXPECT_TRUE(toTheQuestion.edgePutBack);

  for (const std::vector<std::string>& keys :
       {std::vector<std::string>{kEscape}, std::vector<std::string>{"c", "z", "q", kEscape},
        std::vector<std::string>{"c"} + keeping(16) + std::vector<std::string>{kEscape}}) {
    const Chosen left = choose(current, keys);
    EXPECT_FALSE(left.settings.has_value());
    EXPECT_TRUE(left.edgePutBack);
  }
}

// Keys of one reading may be no keys of the other ("é" types a character but names no place):
// choosing the other reading starts from the game's own keys, which are keys of both.
TEST(KeyChoice, AnotherReadingStartsFromTheGamesOwnKeys) {
  PlayerSettings current = defaultSettings();
  current.keys[4] = {"\u00e9", "4", "5", "6"};
  const Chosen chosen = choose(current, std::vector<std::string>{"p"} + keeping(16) + keeping(1));
  ASSERT_TRUE(chosen.settings);
  EXPECT_EQ(chosen.settings->keys[4], (RiderKeys{"8", "4", "5", "6"}));
  // The same reading again keeps them.
  const Chosen same = choose(current, std::vector<std::string>{kEnter} + keeping(16) + keeping(1));
  ASSERT_TRUE(same.settings);
  EXPECT_EQ(*same.settings, current);
}

}  // namespace
}  // namespace korva
