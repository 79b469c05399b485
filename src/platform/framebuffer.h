// The picture itself: a grid of colour indices seen through a 16-entry palette, in one of the
// display's modes. Backends only read it to show it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace korva {

enum class DisplayMode {
  StartUp,  // whatever the desktop showed before the game took the screen: no picture
  Graphics640x480,
  Graphics320x200,
};

// One palette entry, each channel on the 0..63 scale.
struct PaletteColour {
  int red = 0;
  int green = 0;
  int blue = 0;
  friend bool operator==(const PaletteColour&, const PaletteColour&) = default;
};

// The palette's number form of a colour: 65536 blue + 256 green + red.
constexpr std::int32_t colourValue(PaletteColour c) {
  return 65536 * c.blue + 256 * c.green + c.red;
}
constexpr PaletteColour colourFromValue(std::int32_t value) {
  return {value & 0x3F, (value >> 8) & 0x3F, (value >> 16) & 0x3F};
}

inline constexpr int kPaletteSize = 16;
using Palette = std::array<PaletteColour, kPaletteSize>;

// The standard 16-colour defaults a mode change loads.
const Palette& defaultPalette();

class Framebuffer {
 public:
  Framebuffer();

  // A change of mode clears to index 0 and loads the default palette, and answers true;
  // selecting the mode already in force does nothing at all.
  bool setMode(DisplayMode mode);
  DisplayMode mode() const { return mode_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // Every pixel to index 0; the palette stays.
  void clear();

  void setPaletteEntry(int index, std::int32_t value);
  PaletteColour paletteEntry(int index) const;
  const Palette& palette() const { return palette_; }

  // Off-screen points are skipped; getPixel answers -1 for them.
  void setPixel(int x, int y, int index) {
    if (!contains(x, y)) return;
    pixels_[offset(x, y)] = static_cast<std::uint8_t>(index & 0x0F);
    ++revision_;
  }
  int getPixel(int x, int y) const { return contains(x, y) ? pixels_[offset(x, y)] : -1; }

  // The picture as colour indices, row by row.
  std::span<const std::uint8_t> pixels() const { return pixels_; }
  std::span<const std::uint8_t> row(int y) const {
    return std::span{pixels_}.subspan(offset(0, y), static_cast<std::size_t>(width_));
  }
  // For the drawing operations that write runs of pixels at once: `count` whole rows from an
  // on-screen y, one after another. Counts as a change to the picture. Values written must be
  // colour indices 0..15.
  std::span<std::uint8_t> writableRows(int y, int count) {
    ++revision_;
    return std::span{pixels_}.subspan(
        offset(0, y), static_cast<std::size_t>(width_) * static_cast<std::size_t>(count));
  }
  std::span<std::uint8_t> writableRow(int y) { return writableRows(y, 1); }

  // Grows with every change to the picture or the palette, so a backend presents only when
  // there is something new to show.
  std::uint64_t revision() const { return revision_; }

  // Takes a saved picture back: its mode, pixels and palette. The revision still moves on past
  // both, so a backend shows the restored picture even when it matches one shown before.
  void restore(const Framebuffer& saved);

 private:
  std::size_t offset(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }

  DisplayMode mode_ = DisplayMode::StartUp;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
  Palette palette_;
  std::uint64_t revision_ = 0;
};

}  // namespace korva
