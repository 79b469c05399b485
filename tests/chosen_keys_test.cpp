// Chosen keys back to the game's at the platform's edge: by character and by position, the game's
// own keys that nobody chose set aside, every other key as it types.
#include "platform/chosen_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/key_texts.h"

namespace korva {
namespace {

const std::vector<std::string> kGameKeys{"w", "a", "s", "d", std::string{keys::kUp}};
const std::string kSetAside{keys::kSetAside};

// Rider 1 on Z Q S D, rider 3's up on Home; the arrow up is nobody's now.
KeyTranslation byCharacter() {
  return KeyTranslation{KeyReading::ByCharacter,
                        {{"z", "w"},
                         {"q", "a"},
                         {"s", "s"},
                         {"d", "d"},
                         {std::string{keys::kHome}, std::string{keys::kUp}}},
                        kGameKeys};
}

// The game's places for rider 1, and rider 3's up at the place of "p".
KeyTranslation byPosition() {
  return KeyTranslation{
      KeyReading::ByPosition,
      {{"w", "w"}, {"a", "a"}, {"s", "s"}, {"d", "d"}, {"p", std::string{keys::kUp}}},
      kGameKeys};
}

TEST(ChosenKeys, TypedKeysByCharacterBecomeTheGamesAndTheRestAsTheyType) {
  const KeyTranslation chosen = byCharacter();
  struct Case {
    std::string typed;
    std::string expected;
  };
  const Case cases[] = {
      {"z", "w"},  // chosen for rider 1's up
      {"q", "a"},  //
      {"s", "s"},  // a game key chosen as itself
      {std::string{keys::kHome}, std::string{keys::kUp}},
      {"w", kSetAside},                     // the game's, moved elsewhere
      {"a", kSetAside},                     //
      {std::string{keys::kUp}, kSetAside},  // an arrow moved to Home
      {"Z", "Z"},                           // Shift+z is another key, steering nobody
      // Up moved to Home; the left arrow stays itself, and so does Shift+Left, a replay's
      // viewer's key.
      {std::string{keys::kShiftLeft}, std::string{keys::kShiftLeft}},
      {"x", "x"},  // no rider's key, as typed
      {std::string{keys::kEscape}, std::string{keys::kEscape}},
      {std::string{keys::kEnter}, std::string{keys::kEnter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(chosen.typed(c.typed), c.expected);
    EXPECT_EQ(chosen.wentDown(std::nullopt, c.typed), std::nullopt) << "by character no place";
  }
}

// Shift with an arrow is the arrow to a round: it must not steer where the arrow no longer does.
TEST(ChosenKeys, ShiftWithAnArrowGoesWhereTheArrowGoes) {
  const std::vector<std::string> gameKeys{std::string{keys::kLeft}, std::string{keys::kRight}, "a"};
  const KeyTranslation leftForRiderOne{
      KeyReading::ByCharacter, {{std::string{keys::kLeft}, "a"}}, gameKeys};
  EXPECT_EQ(leftForRiderOne.typed(std::string{keys::kShiftLeft}), "a");
  EXPECT_EQ(leftForRiderOne.typed(std::string{keys::kShiftRight}), std::string{keys::kSetAside})
      << "the right arrow is nobody's now";
  const KeyTranslation nothingChosen;
  EXPECT_EQ(nothingChosen.typed(std::string{keys::kShiftRight}), std::string{keys::kShiftRight});
}

TEST(ChosenKeys, KeysByPositionAreTheirPlacesWhateverTheyType) {
  const KeyTranslation chosen = byPosition();
  struct Case {
    const char* what;
    std::optional<std::string_view> position;
    std::optional<std::string> text;  // what the key types by itself, short of a character
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      // AZERTY: the key at W's place types z, and is rider 1's up all the same.
      {"a chosen place", "w", std::nullopt, "w"},
      {"a chosen place that types a game key", "a", std::nullopt, "a"},
      {"a chosen place for an arrow", "p", std::nullopt, std::string{keys::kUp}},
      {"a place nobody chose", "z", std::nullopt, kSetAside},
      {"an arrow nobody chose", "up", std::string{keys::kUp}, kSetAside},
      {"Tab at its place, not chosen", "tab", std::string{keys::kTab}, std::string{keys::kTab}},
      {"Escape, which has no place", std::nullopt, std::string{keys::kEscape},
       std::string{keys::kEscape}},
      {"a function key", std::nullopt, std::string{keys::kF3}, std::string{keys::kF3}},
      {"Shift alone", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(chosen.wentDown(c.position, c.text), c.expected);
  }
  // Only keys with no place of their own come as texts.
  EXPECT_EQ(chosen.typed(std::string{keys::kEscape}), std::string{keys::kEscape});
  EXPECT_EQ(chosen.typed("w"), kSetAside);
}

TEST(ChosenKeys, NothingChosenTypesEveryKeyAsItTypes) {
  const KeyTranslation none;
  EXPECT_FALSE(none.byPosition());
  for (const std::string& text : {std::string{"w"}, std::string{"W"}, std::string{"8"},
                                  std::string{keys::kUp}, std::string{keys::kEscape}}) {
    EXPECT_EQ(none.typed(text), text);
  }
}

TEST(ChosenKeys, APlaceTypedWhileChoosingNamesItAndNothingElseDoes) {
  for (const std::string_view position : kKeyPositions) {
    SCOPED_TRACE(position);
    EXPECT_TRUE(isKeyPosition(position));
    EXPECT_EQ(positionOfKeyText(positionKeyText(position)), position);
  }
  EXPECT_FALSE(isKeyPosition("W"));
  EXPECT_FALSE(isKeyPosition("kp8"));
  EXPECT_FALSE(isKeyPosition(""));
  // The game's texts, Escape and the extended keys name no place.
  for (const std::string& text :
       {std::string{"w"}, std::string{keys::kUp}, std::string{keys::kEscape},
        std::string{keys::kSetAside}, positionKeyText("w") + "x"}) {
    EXPECT_EQ(positionOfKeyText(text), std::nullopt);
  }
}

}  // namespace
}  // namespace korva
