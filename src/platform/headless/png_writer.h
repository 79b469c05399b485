// Pictures of the headless framebuffer as PNG files, for a person to look at.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/framebuffer.h"

namespace korva {

// The picture through its palette as an 8-bit RGB PNG, each pixel `scale` x `scale`.
std::vector<std::uint8_t> encodePng(const Framebuffer& frame, int scale = 1);

// False when the file cannot be written.
bool writePng(const Framebuffer& frame, const std::filesystem::path& path, int scale = 1);

}  // namespace korva
