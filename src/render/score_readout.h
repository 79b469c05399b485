// A rider's score beside its label, drawn with the digit glyphs.
#pragma once

#include <cstdint>
#include <optional>

#include "core/digit_glyphs.h"
#include "platform/framebuffer.h"

namespace korva {

inline constexpr int kScoreReadoutX = 68;
constexpr int scoreReadoutY(int rider) {
  return 32 * rider - 18;
}

// The digits of |value| at x + 10 (k - 2); the sign position is never drawn, nothing is erased.
// A digit whose cell would leave the screen is not drawn.
void drawNumber(Framebuffer& frame, const DigitCells& digits, int x, int y, std::int64_t value);

// The same picture as drawNumber(frame, digits, x, y, value), given that |shown| is the value
// drawNumber last drew at x, y with these digits and nothing has drawn over its cells since:
// the cells that already show their digit are left alone. Nothing in |shown| means nothing is
// known of the cells, and every digit is drawn. Afterwards |shown| is |value|.
void redrawNumber(Framebuffer& frame, const DigitCells& digits, int x, int y, std::int64_t value,
                  std::optional<std::int64_t>& shown);

}  // namespace korva
