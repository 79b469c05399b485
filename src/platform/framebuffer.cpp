// Modes, palette and pixels.
#include "platform/framebuffer.h"

#include <algorithm>

namespace korva {
namespace {

// A picture is the mode's size, its indices and its palette, and these change together: setMode
// and restore replace all of them, while clear and setPaletteEntry touch one part. Each real
// change moves the revision on, which is how a reader of the picture learns of it.
struct ModeShape {
  int width;
  int height;
};

constexpr ModeShape shapeOf(DisplayMode mode) {
  switch (mode) {
    case DisplayMode::Graphics640x480:
      return {640, 480};
    case DisplayMode::Graphics320x200:
      return {320, 200};
    case DisplayMode::StartUp:
      break;
  }
  return {0, 0};
}

}  // namespace

const Palette& defaultPalette() {
  static constexpr Palette palette{{
      {0, 0, 0},
      {0, 0, 42},
      {0, 42, 0},
      {0, 42, 42},
      {42, 0, 0},
      {42, 0, 42},
      {42, 21, 0},
      {42, 42, 42},
      {21, 21, 21},
      {21, 21, 63},
      {21, 63, 21},
      {21, 63, 63},
      {63, 21, 21},
      {63, 21, 63},
      {63, 63, 21},
      {63, 63, 63},
  }};
  return palette;
}

Framebuffer::Framebuffer() : palette_(defaultPalette()) {}

void Framebuffer::restore(const Framebuffer& saved) {
  // Taken before the members are overwritten, and above both counts: 7 here and 12 saved give 13,
  // a number neither picture has had.
  const std::uint64_t next = std::max(revision_, saved.revision_) + 1;
  mode_ = saved.mode_;
  width_ = saved.width_;
  height_ = saved.height_;
  pixels_ = saved.pixels_;
  palette_ = saved.palette_;
  revision_ = next;
}

bool Framebuffer::setMode(DisplayMode mode) {
  if (mode == mode_) return false;
  mode_ = mode;
  const ModeShape shape = shapeOf(mode);
  width_ = shape.width;
  height_ = shape.height;
  // StartUp is 0 x 0, so its pixels are emptied and contains() refuses every point.
  pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
  palette_ = defaultPalette();
  ++revision_;
  return true;
}

void Framebuffer::clear() {
  std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
  ++revision_;
}

void Framebuffer::setPaletteEntry(int index, std::int32_t value) {
  if (index < 0 || index >= kPaletteSize) return;
  // Each channel keeps its low six bits, so 64 comes out as 0.
  const PaletteColour colour = colourFromValue(value);
  auto& entry = palette_[static_cast<std::size_t>(index)];
  // Setting the same colour again leaves the revision alone and causes no new showing.
  if (entry == colour) return;
  entry = colour;
  ++revision_;
}

PaletteColour Framebuffer::paletteEntry(int index) const {
  if (index < 0 || index >= kPaletteSize) return {};
  return palette_[static_cast<std::size_t>(index)];
}

}  // namespace korva
