// The playing field: floor, grid, walls rising with a tone sweep, white wall tops, labels.
#pragma once

#include "platform/display.h"
#include "platform/tone_generator.h"

namespace korva {

void drawArena(Display& display, ToneGenerator& tones);

}  // namespace korva
