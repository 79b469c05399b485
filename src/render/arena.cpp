// Placeholder until its own work lands; replaced wholesale.
#include "render/arena.h"
namespace korva {
void drawArena(Display&, ToneGenerator&) {}
}  // namespace korva
