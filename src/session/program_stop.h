// Stopping the program on a fault it cannot play on from, such as an unusable glyph file.
#pragma once

#include <string_view>

#include "core/game.h"

namespace korva {

inline constexpr int kStopExitStatus = 1;

// Shows the message and where it happened ("<message> in <where>") on the current screen and
// on standard error, waits for one fresh key press and ends the program with exit status 1.
[[noreturn]] void stopWithMessage(Game& game, std::string_view message, std::string_view where);

}  // namespace korva
