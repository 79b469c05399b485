// The title screen: banners, credit line, key legend, and a wait for a key.
#pragma once

#include "core/game.h"

namespace korva {

// The title, then a wait for a key.
void showTitle(Game& game);
// The title alone, in its own palette, with no wait: for a wait of another kind.
void drawTitle(Game& game);

}  // namespace korva
