// The arena as the rules see it: the grid, where its positions land on the screen, the riders'
// headings and the colours that stop a rider.
#pragma once

namespace korva {

struct ScreenPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// Grid positions run 0..319 each way; the border at 0 and 319 carries the wall tops.
inline constexpr int kGridSize = 320;
inline constexpr int kGridLast = kGridSize - 1;
// The arena walls stand this high, and every rider rides at the top of a wall of its own.
inline constexpr int kWallHeight = 32;

// Grid (x, y) at height h above the floor; the riding plane is h = 32.
constexpr ScreenPoint toScreen(int x, int y, int height) {
  return {639 - x - y, y + kWallHeight - height};
}
constexpr ScreenPoint toScreen(int x, int y) {
  return toScreen(x, y, kWallHeight);
}

// Direction of a rider's next step, numbered as the game numbers them. On the screen up (and to
// the right), right, down (and to the left), left: 1, 2, 3, 4 run clockwise.
enum class Heading { Up = 1, Right = 2, Down = 3, Left = 4 };

constexpr int headingNumber(Heading heading) {
  return static_cast<int>(heading);
}
// Heading 1..4 from its number, counting round: 0 is 4 and 5 is 1.
constexpr Heading headingFromNumber(int number) {
  return static_cast<Heading>((number + 3) % 4 + 1);
}
constexpr Heading turnCounterClockwise(Heading heading) {
  return headingFromNumber(headingNumber(heading) - 1);
}
constexpr Heading turnClockwise(Heading heading) {
  return headingFromNumber(headingNumber(heading) + 1);
}

struct GridMove {
  int dx = 0;
  int dy = 0;
  friend bool operator==(const GridMove&, const GridMove&) = default;
};

// One unit along a heading on the grid: up is y - 1, right x - 1, down y + 1, left x + 1.
constexpr GridMove headingMove(Heading heading) {
  switch (heading) {
    case Heading::Up:
      return {0, -1};
    case Heading::Right:
      return {-1, 0};
    case Heading::Down:
      return {0, 1};
    case Heading::Left:
      return {1, 0};
  }
  return {};
}

// Colour indices below this are solid: moving onto one eliminates a rider. The top lines and
// wall tops are the only solid colours inside the arena; the faces, floor and grid are not.
inline constexpr int kFirstPassableColour = 6;
constexpr bool isSolid(int colour) {
  return colour < kFirstPassableColour;
}

}  // namespace korva
