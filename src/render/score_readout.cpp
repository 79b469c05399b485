// Placeholder until its own work lands; replaced wholesale.
#include "render/score_readout.h"
namespace korva {
void drawNumber(Display&, const DigitGlyphs&, int, int, std::int64_t) {}
}  // namespace korva
