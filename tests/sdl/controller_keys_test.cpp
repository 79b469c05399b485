// A controller in seat s types exactly rider s's steering keys.
#include "app/controller_keys.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "round/round.h"

namespace korva {
namespace {

TEST(ControllerKeys, EachSeatTypesItsRidersKeysInScreenDirections) {
  const ControllerKeys typed = controllerKeysFromSteering();
  const ControllerKeys expected = {{
      {"w", "d", "s", "a"},
      {"i", "l", "k", "j"},
      {keys::kUp, keys::kRight, keys::kDown, keys::kLeft},
      {"8", "6", "5", "4"},
  }};
  EXPECT_EQ(typed, expected);
}

// The buttons that are not steering type Enter, which must steer nobody.
TEST(ControllerKeys, EnterSteersNoRider) {
  for (const SteeringKey& key : SteeringKeyTable) EXPECT_NE(key.text, keys::kEnter);
}

}  // namespace
}  // namespace korva
