// Where the arena's grid positions land on the screen.
#pragma once

namespace korva {

struct ScreenPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

inline constexpr int kGridSize = 320;
inline constexpr int kWallHeight = 32;

// Grid (x, y) at height h above the floor; the riding plane is h = 32.
constexpr ScreenPoint toScreen(int x, int y, int height) {
  return {639 - x - y, y + kWallHeight - height};
}
constexpr ScreenPoint toScreen(int x, int y) {
  return toScreen(x, y, kWallHeight);
}

}  // namespace korva
