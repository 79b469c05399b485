// Small fixtures for the round and readout tests: a screen that is passable everywhere, riders
// placed by hand, glyphs that tell the digits apart, and readers for the score readouts.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/arena_geometry.h"
#include "core/colour_table.h"
#include "core/game.h"
#include "platform/display.h"
#include "platform/planar_image.h"
#include "render/score_readout.h"
#include "round/round.h"

namespace korva::round_test {

// Headings by their screen direction, short for tables of cases.
inline constexpr Heading kU = Heading::Up;
inline constexpr Heading kR = Heading::Right;
inline constexpr Heading kD = Heading::Down;
inline constexpr Heading kL = Heading::Left;

// Floor colour: passable, and drawn by nothing the round does.
inline constexpr int kOpen = 11;

// The 640 x 480 mode with the colour table in force and every pixel passable, so that only
// the solid pixels a test draws can stop a rider.
inline void preparePassableScreen(Display& display) {
  display.setMode(DisplayMode::Graphics640x480);
  applyColourTable(display.frame);
  for (int y = 0; y < display.frame.height(); ++y) {
    for (int x = 0; x < display.frame.width(); ++x) display.frame.setPixel(x, y, kOpen);
  }
}

// One unit along a heading: 1 y - 1, 2 x - 1, 3 y + 1, 4 x + 1.
struct Offset {
  int dx;
  int dy;
};
inline Offset unitAlong(Heading heading) {
  constexpr std::array<Offset, 4> kOffsets{{{0, -1}, {-1, 0}, {0, 1}, {1, 0}}};
  return kOffsets[static_cast<std::size_t>(headingNumber(heading) - 1)];
}

inline void setGridPixel(Framebuffer& frame, int x, int y, int colour) {
  const ScreenPoint point = toScreen(x, y);
  frame.setPixel(point.x, point.y, colour);
}

inline int gridPixel(const Framebuffer& frame, int x, int y) {
  const ScreenPoint point = toScreen(x, y);
  return frame.getPixel(point.x, point.y);
}

inline void placeRider(Game& game, int rider, int x, int y, Heading heading,
                       bool computerSteered = false) {
  Rider& r = game.play.round.riders[rider];
  r.x = x;
  r.y = y;
  r.heading = heading;
  r.fadeCount = 0;
  r.computerSteered = computerSteered;
}

// One step as the round's loop takes it: the keyboard's next key, then the step.
template <typename Rig>
StepOutcome stepWithPoll(Rig& rig) {
  return playStep(rig.game, rig.keyboard.pollKey());
}

// Takes a rider out of the round as an earlier step would have.
inline void markEliminated(Game& game, int rider, int fadeCount) {
  game.play.round.riders[rider].fadeCount = fadeCount;
  ++game.play.round.eliminatedCount;
}

// Glyph d's pixel: every digit differs from every other at every pixel, none is of one colour,
// and each has colour-0 pixels, so a missing, misplaced or partly drawn glyph shows.
inline int distinctGlyphPixel(int digit, int column, int row) {
  return (digit + column + 2 * row) % 16;
}

// Ten 8 x 16 glyph records drawn with distinctGlyphPixel, so a readout can be read back.
inline DigitGlyphs distinctGlyphs() {
  DigitGlyphs glyphs;
  for (int digit = 0; digit <= 9; ++digit) {
    std::vector<std::uint8_t> indices;
    for (int row = 0; row < 16; ++row) {
      for (int column = 0; column < 8; ++column) {
        indices.push_back(static_cast<std::uint8_t>(distinctGlyphPixel(digit, column, row)));
      }
    }
    const std::vector<std::uint8_t> record = makePlanarImage(8, 16, indices);
    std::copy(record.begin(), record.end(), glyphs.slots[static_cast<std::size_t>(digit)].begin());
  }
  return glyphs;
}

inline bool cellShowsGlyph(const Framebuffer& frame, int x, int y, const GlyphSlot& glyph) {
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 8; ++column) {
      if (frame.getPixel(x + column, y + row) != planarImagePixel(glyph, column, row)) {
        return false;
      }
    }
  }
  return true;
}

// The number a rider's readout shows: its digit cells, 10 pixels apart, read until a cell
// shows no digit. Nothing when not even the first cell shows one.
inline std::optional<long> readoutShown(const Framebuffer& frame, const DigitGlyphs& glyphs,
                                        int rider) {
  std::optional<long> value;
  for (int cell = 0;; ++cell) {
    const int x = kScoreReadoutX + 10 * cell;
    std::optional<long> digit;
    for (std::size_t d = 0; d < glyphs.slots.size() && !digit; ++d) {
      if (cellShowsGlyph(frame, x, scoreReadoutY(rider), glyphs.slots[d])) {
        digit = static_cast<long>(d);
      }
    }
    if (!digit) return value;
    value = value.value_or(0) * 10 + *digit;
  }
}

// The number of rider readout cells compared below: room for a ten-digit score, still clear of
// the arena.
inline constexpr int kReadoutCellsCompared = 10;

// The readouts' band of the screen, rider by rider, against every score drawn whole on a clear
// screen: the picture a readout drawn only where its digits changed must match. Returns where
// the first difference lies, or nothing.
inline std::optional<std::string> readoutsDifferFromWhole(const Game& game) {
  Display whole;
  whole.setMode(game.play.display.frame.mode());
  for (int rider = 1; rider <= kRiderCount; ++rider) {
    drawNumber(whole.frame, game.digits, kScoreReadoutX, scoreReadoutY(rider),
               game.play.session.score[rider]);
  }
  for (int rider = 1; rider <= kRiderCount; ++rider) {
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < 10 * kReadoutCellsCompared; ++column) {
        const int x = kScoreReadoutX + column;
        const int y = scoreReadoutY(rider) + row;
        if (game.play.display.frame.getPixel(x, y) != whole.frame.getPixel(x, y)) {
          return "rider " + std::to_string(rider) + " showing score " +
                 std::to_string(game.play.session.score[rider]) + ", at (" + std::to_string(x) +
                 ", " + std::to_string(y) + ")";
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace korva::round_test
