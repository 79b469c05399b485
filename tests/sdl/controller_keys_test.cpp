// A controller in seat s types exactly rider s's steering keys.
#include "app/controller_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/keyboard.h"
#include "round/round.h"

namespace korva {
namespace {

// What a controller types, played into a round, steers its seat's rider the way it points.
TEST(ControllerKeys, EachSeatSteersItsRiderTheWayTheControllerPoints) {
  const ControllerKeys typed = controllerKeysFromSteering();
  const std::pair<ControllerDirection, Heading> ways[] = {
      {ControllerDirection::Up, Heading::Up},
      {ControllerDirection::Right, Heading::Right},
      {ControllerDirection::Down, Heading::Down},
      {ControllerDirection::Left, Heading::Left},
  };
  for (int seat = 1; seat <= kControllerSeats; ++seat) {
    for (const auto& [direction, heading] : ways) {
      SCOPED_TRACE(testing::Message() << "seat " << seat << ", way " << headingNumber(heading));
      RoundState round;
      for (int p = 1; p <= kRiderCount; ++p) round.riders[p].heading = turnClockwise(heading);
      const std::string& key =
          typed[static_cast<std::size_t>(seat - 1)][static_cast<std::size_t>(direction)];
      EXPECT_EQ(applyKey(round, key), KeyEffect::Steered);
      for (int p = 1; p <= kRiderCount; ++p) {
        EXPECT_EQ(round.riders[p].heading, p == seat ? heading : turnClockwise(heading));
        EXPECT_EQ(round.riders[p].computerSteered, p != seat);
      }
    }
  }
}

// The buttons that are not steering type Enter, which must steer nobody.
TEST(ControllerKeys, EnterSteersNoRider) {
  for (const SteeringKey& key : SteeringKeyTable) EXPECT_NE(key.text, keys::kEnter);
}

}  // namespace
}  // namespace korva
