// Pictures of the headless framebuffer as PNG files, for a person to look at.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/display.h"

namespace korva {

// The picture through its palette as an 8-bit RGB PNG, each pixel `scale` x `scale`.
std::vector<std::uint8_t> encodePng(const Display& display, int scale = 1);

// False when the file cannot be written.
bool writePng(const Display& display, const std::filesystem::path& path, int scale = 1);

}  // namespace korva
