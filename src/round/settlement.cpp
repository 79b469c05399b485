// Placeholder until its own work lands; replaced wholesale.
#include "round/settlement.h"
namespace korva {
void fadeWall(Game&, int) {}
void settleRound(Game&) {}
}  // namespace korva
