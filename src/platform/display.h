// The screen the game draws on: a framebuffer of colour indices seen through a 16-entry palette,
// with a text grid on the same pixels. Backends only read it to show it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace korva {

enum class DisplayMode {
  StartUp,  // whatever the desktop showed before the game took the screen: no picture
  Graphics640x480,
  Graphics320x200,
};

enum class TextEnding {
  None,
  NewLine,
  NextZone,  // on to the next 14-column print zone, or a new line when none is left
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
inline constexpr int kTextCellWidth = 8;
inline constexpr int kTextCellHeight = 16;

class Display {
 public:
  Display();

  // A change of mode clears to index 0, loads the default palette and homes the text cursor;
  // selecting the mode already in force does nothing at all.
  void setMode(DisplayMode mode);
  DisplayMode mode() const { return mode_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Every pixel to index 0 and the cursor home; the palette stays.
  void clearScreen();

  void setPaletteEntry(int index, std::int32_t value);
  PaletteColour paletteEntry(int index) const;
  const std::array<PaletteColour, kPaletteSize>& palette() const { return palette_; }

  // Off-screen points are skipped; getPixel answers -1 for them.
  void setPixel(int x, int y, int index);
  int getPixel(int x, int y) const;

  // Both ends drawn, any direction, off-screen parts skipped.
  void drawLine(int x1, int y1, int x2, int y2, int index);

  // Every pixel 4-connected to the start through pixels not of the border index takes the fill
  // index. With no border given the fill index is the border.
  void fillBounded(int x, int y, int fillIndex, std::optional<int> borderIndex = std::nullopt);

  // Replaces the whole W x H rectangle, index 0 included. False (and nothing drawn) when the
  // record is shorter than its own header says, its size is below 1, or it leaves the screen.
  bool putImage(int x, int y, std::span<const std::uint8_t> record);
  // The rectangle between two corners, both included, as a record. Off-screen pixels read 0.
  std::vector<std::uint8_t> getImage(int x1, int y1, int x2, int y2) const;

  // Text grid: rows and columns count from 1.
  int textRows() const { return textRows_; }
  int textColumns() const { return textColumns_; }
  int textRow() const { return cursorRow_; }
  int textColumn() const { return cursorColumn_; }
  void setTextPosition(int row, int column);
  void setTextColumn(int column);  // the row stays
  void setTextColour(int index);
  int textColour() const { return textColour_; }

  // Each byte is a code page 437 character drawn as its glyph (code 8 included) over its whole
  // cell: glyph pixels in the text colour, the rest in index 0.
  void printText(std::string_view text, TextEnding ending = TextEnding::None);
  // Sign cell (blank or "-"), the digits, one blank.
  void printNumber(long long value, TextEnding ending = TextEnding::None);
  void newLine();

  // The picture as colour indices, row by row.
  std::span<const std::uint8_t> pixels() const { return pixels_; }
  // Grows with every change to the picture or the palette, so a backend presents only when
  // there is something new to show.
  std::uint64_t revision() const { return revision_; }

 private:
  std::size_t at(int x, int y) const;  // offset of an on-screen pixel
  void drawCharacter(std::uint8_t code);
  void nextZone();
  void scrollUp();

  DisplayMode mode_ = DisplayMode::StartUp;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::array<PaletteColour, kPaletteSize> palette_{};
  int textRows_ = 0;
  int textColumns_ = 0;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  int textColour_ = 15;
  std::uint64_t revision_ = 0;
};

// The standard 16-colour defaults a mode change loads.
const std::array<PaletteColour, kPaletteSize>& defaultPalette();

}  // namespace korva
