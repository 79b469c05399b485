// PNG pictures made by libpng, from the picture as its palette shows it.
#include "platform/headless/png_writer.h"

#include <png.h>

#include <algorithm>
#include <fstream>

#include "platform/frame_conversion.h"

namespace korva {

std::vector<std::uint8_t> encodePng(const Framebuffer& frame, int scale) {
  scale = std::max(scale, 1);
  const auto width = static_cast<std::size_t>(frame.width());
  const auto height = static_cast<std::size_t>(frame.height());
  const auto factor = static_cast<std::size_t>(scale);
  const std::size_t outWidth = width * factor;
  const std::size_t outHeight = height * factor;
  if (outWidth == 0 || outHeight == 0) return {};

  // Rows of red, green and blue, each pixel `scale` times across and its row `scale` times down.
  std::vector<std::uint8_t> rgb;
  rgb.reserve(outHeight * outWidth * 3);
  const auto pixels = frame.pixels();
  const auto& palette = frame.palette();
  for (std::size_t y = 0; y < outHeight; ++y) {
    for (std::size_t x = 0; x < outWidth; ++x) {
      const std::uint8_t index = pixels[(y / factor) * width + x / factor] & 0x0F;
      const PaletteColour colour = palette[index];
      rgb.push_back(static_cast<std::uint8_t>(widenChannel(colour.red)));
      rgb.push_back(static_cast<std::uint8_t>(widenChannel(colour.green)));
      rgb.push_back(static_cast<std::uint8_t>(widenChannel(colour.blue)));
    }
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(outWidth);
  image.height = static_cast<png_uint_32>(outHeight);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return {};
  }
  std::vector<std::uint8_t> png(size);
  if (png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return {};
  }
  png.resize(size);
  return png;
}

bool writePng(const Framebuffer& frame, const std::filesystem::path& path, int scale) {
  const auto png = encodePng(frame, scale);
  if (png.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

}  // namespace korva
