// Pictures of the headless framebuffer as PNG files (written by libpng), for a person to look
// at and for the browser tests' reference pictures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/framebuffer.h"

namespace korva {

// The picture through its palette as an 8-bit RGB PNG, each pixel `scale` x `scale`; nothing for
// a picture of no pixels (the mode the desktop had) or when libpng fails.
std::vector<std::uint8_t> encodePng(const Framebuffer& frame, int scale = 1);

// False when the file cannot be written.
bool writePng(const Framebuffer& frame, const std::filesystem::path& path, int scale = 1);

}  // namespace korva
