// Small fixtures for the round tests: a screen that is passable everywhere, riders placed by
// hand, glyphs that tell the digits apart, and a reader for the score readouts.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/display.h"
#include "platform/planar_image.h"
#include "render/score_readout.h"
#include "round/arena_geometry.h"
#include "session/colour_table.h"
#include "session/game.h"

namespace korva::round_test {

// Floor colour: passable, and drawn by nothing the round does.
inline constexpr int kOpen = 11;

// The 640 x 480 mode with the colour table in force and every pixel passable, so that only
// the solid pixels a test draws can stop a rider.
inline void preparePassableScreen(Display& display) {
  display.setMode(DisplayMode::Graphics640x480);
  applyColourTable(display);
  for (int y = 0; y < display.height(); ++y) {
    for (int x = 0; x < display.width(); ++x) display.setPixel(x, y, kOpen);
  }
}

// One unit along a heading: 1 y - 1, 2 x - 1, 3 y + 1, 4 x + 1.
struct Offset {
  int dx;
  int dy;
};
inline Offset unitAlong(Heading heading) {
  constexpr std::array<Offset, 4> kOffsets{{{0, -1}, {-1, 0}, {0, 1}, {1, 0}}};
  return kOffsets[static_cast<std::size_t>(heading - 1)];
}

inline void setGridPixel(Display& display, int x, int y, int colour) {
  const ScreenPoint point = toScreen(x, y);
  display.setPixel(point.x, point.y, colour);
}

inline int gridPixel(const Display& display, int x, int y) {
  const ScreenPoint point = toScreen(x, y);
  return display.getPixel(point.x, point.y);
}

inline void placeRider(Game& game, int rider, int x, int y, Heading heading,
                       bool computerSteered = false) {
  Rider& r = game.round.riders[rider];
  r.x = x;
  r.y = y;
  r.heading = heading;
  r.fadeCount = 0;
  r.computerSteered = computerSteered;
}

// Takes a rider out of the round as an earlier step would have.
inline void markEliminated(Game& game, int rider, int fadeCount) {
  game.round.riders[rider].fadeCount = fadeCount;
  ++game.round.eliminatedCount;
}

// Ten different 8 x 16 pictures, none of one colour, so a readout can be read back.
inline DigitGlyphs distinctGlyphs() {
  DigitGlyphs glyphs;
  for (std::size_t d = 0; d < glyphs.slots.size(); ++d) {
    std::vector<std::uint8_t> indices;
    for (int row = 0; row < 16; ++row) {
      for (int column = 0; column < 8; ++column) {
        indices.push_back(
            static_cast<std::uint8_t>(1 + (static_cast<int>(d) + 3 * column + 5 * row) % 15));
      }
    }
    const std::vector<std::uint8_t> record = makePlanarImage(8, 16, indices);
    std::copy(record.begin(), record.end(), glyphs.slots[d].begin());
  }
  return glyphs;
}

inline bool cellShowsGlyph(const Display& display, int x, int y, const GlyphSlot& glyph) {
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 8; ++column) {
      if (display.getPixel(x + column, y + row) != planarImagePixel(glyph, column, row)) {
        return false;
      }
    }
  }
  return true;
}

// The number a rider's readout shows: its digit cells, 10 pixels apart, read until a cell
// shows no digit. Nothing when not even the first cell shows one.
inline std::optional<long> readoutShown(const Display& display, const DigitGlyphs& glyphs,
                                        int rider) {
  std::optional<long> value;
  for (int cell = 0;; ++cell) {
    const int x = kScoreReadoutX + 10 * cell;
    std::optional<long> digit;
    for (std::size_t d = 0; d < glyphs.slots.size() && !digit; ++d) {
      if (cellShowsGlyph(display, x, scoreReadoutY(rider), glyphs.slots[d])) {
        digit = static_cast<long>(d);
      }
    }
    if (!digit) return value;
    value = value.value_or(0) * 10 + *digit;
  }
}

}  // namespace korva::round_test
