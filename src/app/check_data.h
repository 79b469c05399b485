// --check-data: the game's own glyph loading, run without a window or a player.
#pragma once

#include <filesystem>
#include <ostream>
#include <span>

namespace korva {

// Loads the ten digit files from the folders as the game would. Says on `out` where they were
// found and returns 0, or returns the stop's exit status after the stop has written the
// message a player would see; a stop does not wait for a key here.
int checkData(std::span<const std::filesystem::path> folders, std::ostream& out);

}  // namespace korva
