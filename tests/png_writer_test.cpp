// The headless pictures as PNG files: read back by libpng, every pixel is its palette colour on
// the 8-bit scale, each framebuffer pixel `scale` x `scale`, in either mode.
#include "platform/headless/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

#include "platform/frame_conversion.h"
#include "support/scratch_folder.h"

namespace korva {
namespace {

struct Decoded {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;
};

// The file as libpng reads it, as 8-bit RGB; nothing when it is no PNG libpng takes.
std::optional<Decoded> decode(const std::vector<std::uint8_t>& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  Decoded decoded{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return decoded;
}

struct PictureCase {
  const char* name;
  DisplayMode mode;
  int scale;
};
void PrintTo(const PictureCase& picture, std::ostream* out) {
  *out << picture.name;
}

const PictureCase kPictures[] = {
    {"TheGameScreen", DisplayMode::Graphics640x480, 1},
    {"TheGameScreenTwiceOver", DisplayMode::Graphics640x480, 2},
    {"TheGlyphScreenThriceOver", DisplayMode::Graphics320x200, 3},
};

class PngPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(PngPicture, ReadsBackAsThePictureThroughItsPalette) {
  Framebuffer frame;
  frame.setMode(GetParam().mode);
  // Every index somewhere, in a pattern that tells rows, columns and neighbours apart, and a
  // palette whose channels all differ.
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) frame.setPixel(x, y, (x * 7 + y * 3 + x / 5) % 16);
  }
  for (int i = 0; i < kPaletteSize; ++i) {
    frame.setPaletteEntry(i, colourValue({(i * 4) % 64, 63 - i * 3, (i * 11 + 5) % 64}));
  }
  const int scale = GetParam().scale;

  const std::optional<Decoded> decoded = decode(encodePng(frame, scale));
  ASSERT_TRUE(decoded.has_value()) << "libpng does not read the file";
  ASSERT_EQ(decoded->width, static_cast<std::uint32_t>(frame.width() * scale));
  ASSERT_EQ(decoded->height, static_cast<std::uint32_t>(frame.height() * scale));
  long wrong = 0;
  for (std::uint32_t y = 0; y < decoded->height; ++y) {
    for (std::uint32_t x = 0; x < decoded->width; ++x) {
      const PaletteColour colour = frame.paletteEntry(
          frame.getPixel(static_cast<int>(x) / scale, static_cast<int>(y) / scale));
      const std::size_t at = (std::size_t{y} * decoded->width + x) * 3;
      const bool same = decoded->rgb[at] == widenChannel(colour.red) &&
                        decoded->rgb[at + 1] == widenChannel(colour.green) &&
                        decoded->rgb[at + 2] == widenChannel(colour.blue);
      if (!same && wrong++ == 0) ADD_FAILURE() << "first wrong pixel at " << x << ", " << y;
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PngPicture, testing::ValuesIn(kPictures),
                         [](const auto& picture) { return std::string(picture.param.name); });

TEST(PngPicture, OfNoPixelsIsNoFile) {
  const ScratchFolder scratch("png");
  const Framebuffer desktop;  // the mode the desktop had: no picture
  EXPECT_TRUE(encodePng(desktop).empty());
  EXPECT_FALSE(writePng(desktop, scratch / "never.png"));
  EXPECT_FALSE(std::filesystem::exists(scratch / "never.png"));
}

}  // namespace
}  // namespace korva
