// Placeholder until its own work lands; replaced wholesale.
#include "round/rider_step.h"
namespace korva {
void stepRider(Game&, int) {}
}  // namespace korva
