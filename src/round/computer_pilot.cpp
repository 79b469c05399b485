// Placeholder until its own work lands; replaced wholesale.
#include "round/computer_pilot.h"
namespace korva {
void steerByPilot(Game&, int) {}
int lookAhead(const Game&, int, Heading) {
  return 6;
}
}  // namespace korva
