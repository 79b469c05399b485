// Whole pictures of colour indices as the rules say they should look, compared pixel by pixel
// with the framebuffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/font.h"
#include "platform/framebuffer.h"
#include "platform/text_grid.h"

namespace korva::pictures {

// A whole picture of colour indices, row by row, with its palette: as the rules say it should
// look, or as the framebuffer showed it at one moment.
struct Picture {
  int width;
  int height;
  std::vector<std::uint8_t> pixels;
  Palette palette{};

  Picture(int w, int h, int colour)
      : width(w),
        height(h),
        pixels(static_cast<std::size_t>(w * h), static_cast<std::uint8_t>(colour)) {}
  explicit Picture(const Framebuffer& frame)
      : width(frame.width()),
        height(frame.height()),
        pixels(frame.pixels().begin(), frame.pixels().end()),
        palette(frame.palette()) {}

  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
  void set(int x, int y, int colour) {
    if (x >= 0 && y >= 0 && x < width && y < height) at(x, y) = static_cast<std::uint8_t>(colour);
  }
  // The cell at text row `row`, column `column` (from 1) as the font draws `code` in `colour`.
  void stampGlyph(int row, int column, std::uint8_t code, int colour) {
    const FontGlyph& glyph = cp437Font()[code];
    for (int y = 0; y < kTextCellHeight; ++y) {
      for (int x = 0; x < kTextCellWidth; ++x) {
        const bool ink = (glyph[static_cast<std::size_t>(y)] >> (7 - x)) & 1;
        set((column - 1) * kTextCellWidth + x, (row - 1) * kTextCellHeight + y, ink ? colour : 0);
      }
    }
  }
};

// Compares the display with an expected picture and names the first pixel that differs.
inline testing::AssertionResult showsPicture(const Framebuffer& frame, const Picture& expected) {
  if (frame.width() != expected.width || frame.height() != expected.height ||
      frame.pixels().size() != expected.pixels.size()) {
    return testing::AssertionFailure() << "screen is " << frame.width() << " x " << frame.height()
                                       << " with " << frame.pixels().size() << " pixels, expected "
                                       << expected.width << " x " << expected.height;
  }
  int differing = 0;
  std::string first;
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      const int want = expected.pixels[static_cast<std::size_t>(y * expected.width + x)];
      const int got = frame.getPixel(x, y);
      if (got != want && differing++ == 0) {
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(got) +
                ", expected " + std::to_string(want);
      }
    }
  }
  if (differing == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << differing << " pixels differ; first " << first;
}

inline void paintScreen(Framebuffer& frame, int colour) {
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) frame.setPixel(x, y, colour);
  }
}

// The standard 16-colour set: bits 0, 1, 2 of the index are blue, green and red at 42 of 63,
// bit 3 adds 21 to every channel; index 6 is brown, its green halved.
inline PaletteColour standardColour(int index) {
  const int bright = (index & 8) != 0 ? 21 : 0;
  const auto channel = [&](int bit) { return ((index & bit) != 0 ? 42 : 0) + bright; };
  PaletteColour colour{channel(4), channel(2), channel(1)};
  if (index == 6) colour.green = 21;
  return colour;
}

// Tests that start from a clear 640 x 480 screen.
class ScreenTest : public testing::Test {
 protected:
  void SetUp() override { display.setMode(DisplayMode::Graphics640x480); }
  Display display;
};

}  // namespace korva::pictures
