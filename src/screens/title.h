// The title screen: banners, credit line, key legend, and a wait for a key.
#pragma once

#include "session/game.h"

namespace korva {

void showTitle(Game& game);

}  // namespace korva
