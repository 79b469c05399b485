// Controller keys from the round's steering keys.
#include "app/controller_keys.h"

#include "round/round.h"

namespace korva {

ControllerKeys controllerKeysFromSteering() {
  ControllerKeys keys;
  for (const SteeringKey& key : SteeringKeyTable) {
    // Headings run up, right, down, left on the screen, as controller directions do.
    keys[static_cast<std::size_t>(key.rider - 1)]
        [static_cast<std::size_t>(headingNumber(key.heading) - 1)] = std::string{key.text};
  }
  return keys;
}

}  // namespace korva
