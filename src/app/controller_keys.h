// The keys a game controller types: its seat's rider's own steering keys.
#pragma once

#include "platform/sdl/controller_mapping.h"

namespace korva {

// Seat s types rider s's keys, so a controller takes its rider over as the keyboard does.
ControllerKeys controllerKeysFromSteering();

}  // namespace korva
