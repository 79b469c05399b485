// Drawing on the framebuffer: lines and the bounded fill.
#pragma once

#include <optional>

#include "platform/framebuffer.h"

namespace korva {

// Both ends drawn, any direction, off-screen parts skipped.
void drawLine(Framebuffer& frame, int x1, int y1, int x2, int y2, int index);

// Every pixel 4-connected to the start through pixels not of the border index takes the fill
// index. With no border given the fill index is the border.
void fillBounded(Framebuffer& frame, int x, int y, int fillIndex,
                 std::optional<int> borderIndex = std::nullopt);

}  // namespace korva
