// The framebuffer, its palette and the text grid drawn on it.
#include "platform/display.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/font.h"
#include "platform/planar_image.h"

namespace korva {

namespace {

// Keeps the screen as one palette index per byte, row after row, and draws points, lines, fills,
// planar images and text into it. A mode change sizes the pixels and the text grid together, and
// the other methods check against those sizes. Text goes through a cursor counted from 1, which
// wraps, jumps between zones and scrolls the grid at its last row. Whatever alters pixels or
// palette raises the shared revision count, so a changed picture can be told by comparing numbers.
constexpr int kZoneWidth = 14;
constexpr int kDefaultTextColour = 15;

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
  // No pixels and so no text cells either: drawing is then refused by the bounds checks, and
  // printing moves only the cursor.
  return {0, 0};
}

}  // namespace

const std::array<PaletteColour, kPaletteSize>& defaultPalette() {
  static constexpr std::array<PaletteColour, kPaletteSize> palette{{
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

Display::Display() : palette_(defaultPalette()) {}

void Display::setMode(DisplayMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  const ModeShape shape = shapeOf(mode);
  width_ = shape.width;
  height_ = shape.height;
  // Replaces every element, so nothing of the previous picture survives even where the sizes
  // overlap.
  pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
  palette_ = defaultPalette();
  // Whole 8 x 16 cells only: 80 x 30 in 640 x 480, 40 x 12 in 320 x 200.
  textColumns_ = width_ / kTextCellWidth;
  // Rounds down: 200 / 16 gives 12 rows, and the 8 pixel lines left at the bottom are neither
  // printed on nor scrolled.
  textRows_ = height_ / kTextCellHeight;
  cursorRow_ = 1;
  cursorColumn_ = 1;
  textColour_ = kDefaultTextColour;
  ++revision_;
}

void Display::clearScreen() {
  std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
  cursorRow_ = 1;
  cursorColumn_ = 1;
  ++revision_;
}

void Display::setPaletteEntry(int index, std::int32_t value) {
  if (index < 0 || index >= kPaletteSize) return;
  const PaletteColour colour = colourFromValue(value);
  auto& entry = palette_[static_cast<std::size_t>(index)];
  // Setting a colour that is already there leaves the revision alone, so it does not count as a
  // change.
  if (entry == colour) return;
  entry = colour;
  ++revision_;
}

PaletteColour Display::paletteEntry(int index) const {
  if (index < 0 || index >= kPaletteSize) return {};
  return palette_[static_cast<std::size_t>(index)];
}

// Checks nothing, so callers must pass a point inside the screen. At width 320, (5, 2) is 2 * 320
// + 5 = 645.
std::size_t Display::at(int x, int y) const {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
         static_cast<std::size_t>(x);
}

void Display::setPixel(int x, int y, int index) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // Only the low four bits count, so index 17 draws as 1.
  pixels_[at(x, y)] = static_cast<std::uint8_t>(index & 0x0F);
  ++revision_;
}

int Display::getPixel(int x, int y) const {
  // No stored pixel is negative, so -1 tells callers the point lies outside.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
  return pixels_[at(x, y)];
}

void Display::drawLine(int x1, int y1, int x2, int y2, int index) {
  // Bresenham: exact for the horizontal, vertical and 45-degree lines the arena is made of.
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int stepX = x1 < x2 ? 1 : -1;
  const int stepY = y1 < y2 ? 1 : -1;
  // From (0, 0) to (3, 1), dx is 3, dy is -1 and error starts at 2; the points drawn are (0, 0),
  // (1, 0), (2, 1) and (3, 1). Points off the screen are dropped by setPixel while the walk goes
  // on.
  int error = dx + dy;
  int x = x1;
  int y = y1;
  for (;;) {
    setPixel(x, y, index);
    if (x == x2 && y == y2) break;
    // Taken once before both tests, so a step in x does not sway the decision about y; both may
    // happen in one turn, which gives a diagonal step.
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += stepX;
    }
    if (twice <= dx) {
      error += dx;
      y += stepY;
    }
  }
}

// Recolours everything reachable up, down, left or right from the start until the border colour or
// the screen's edge, whatever colours lie between. Without a border given, the fill colour itself
// is the border. A start outside the screen or on the border does nothing.
void Display::fillBounded(int x, int y, int fillIndex, std::optional<int> borderIndex) {
  const int border = borderIndex.value_or(fillIndex) & 0x0F;
  const auto fill = static_cast<std::uint8_t>(fillIndex & 0x0F);
  if (getPixel(x, y) < 0 || getPixel(x, y) == border) return;

  // Scanline fill with an explicit stack: a whole-screen area needs no deep recursion, and
  // the visited marks stop it going round in circles where the fill is not the border.
  std::vector<bool> visited(pixels_.size(), false);
  // Does no bounds check; each caller tests the column or row first.
  const auto open = [&](int px, int py) {
    return !visited[at(px, py)] && pixels_[at(px, py)] != border;
  };
  struct Seed {
    int x;
    int y;
  };
  std::vector<Seed> seeds{{x, y}};
  while (!seeds.empty()) {
    const Seed seed = seeds.back();
    seeds.pop_back();
    // The same run can be seeded from more than one neighbouring run, so it may have been filled
    // since this seed was pushed.
    if (!open(seed.x, seed.y)) continue;
    int left = seed.x;
    while (left > 0 && open(left - 1, seed.y)) --left;
    int right = seed.x;
    while (right + 1 < width_ && open(right + 1, seed.y)) ++right;
    for (int px = left; px <= right; ++px) {
      visited[at(px, seed.y)] = true;
      pixels_[at(px, seed.y)] = fill;
    }
    for (const int row : {seed.y - 1, seed.y + 1}) {
      if (row < 0 || row >= height_) continue;
      bool inRun = false;
      for (int px = left; px <= right; ++px) {
        const bool here = open(px, row);
        // One seed per unbroken run is enough, as the run is widened when popped: open columns 3
        // to 5 and 8 to 9 push only 3 and 8.
        if (here && !inRun) seeds.push_back({px, row});
        inRun = here;
      }
    }
  }
  ++revision_;
}

bool Display::putImage(int x, int y, std::span<const std::uint8_t> record) {
  const auto size = readPlanarImageSize(record);
  if (!size || size->width < 1 || size->height < 1) return false;
  if (record.size() < planarImageBytes(size->width, size->height)) return false;
  // An image is drawn whole or not at all, with no clipping: at width 320 and x 310, width 10 fits
  // and 11 is refused. All the checks come before the first write, so a refusal leaves the screen
  // untouched.
  if (x < 0 || y < 0 || x + size->width > width_ || y + size->height > height_) return false;
  for (int row = 0; row < size->height; ++row) {
    for (int column = 0; column < size->width; ++column) {
      pixels_[at(x + column, y + row)] =
          static_cast<std::uint8_t>(planarImagePixel(record, column, row));
    }
  }
  ++revision_;
  return true;
}

std::vector<std::uint8_t> Display::getImage(int x1, int y1, int x2, int y2) const {
  const int left = std::min(x1, x2);
  const int top = std::min(y1, y2);
  // Both corners belong to the image and may come in either order: columns 10 and 13 give width 4.
  const int width = std::abs(x2 - x1) + 1;
  const int height = std::abs(y2 - y1) + 1;
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) *
                                    static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      // Points outside the screen read as -1 and are stored as index 0.
      indices[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
              static_cast<std::size_t>(column)] =
          static_cast<std::uint8_t>(std::max(getPixel(left + column, top + row), 0));
    }
  }
  return makePlanarImage(width, height, indices);
}

void Display::setTextPosition(int row, int column) {
  // The inner max keeps the upper limit at 1 or more when there are no rows, since clamp needs its
  // limits in order.
  cursorRow_ = std::clamp(row, 1, std::max(textRows_, 1));
  setTextColumn(column);
}

void Display::setTextColumn(int column) {
  cursorColumn_ = std::clamp(column, 1, std::max(textColumns_, 1));
}

void Display::setTextColour(int index) {
  textColour_ = index & 0x0F;
}

void Display::printText(std::string_view text, TextEnding ending) {
  for (const char character : text) {
    // Wrapping waits for the next character, so the cursor may rest one past the last column. A
    // text of exactly 80 characters on an 80-column row, ended with NewLine, therefore moves down
    // one row and not two.
    if (cursorColumn_ > textColumns_) newLine();
    drawCharacter(static_cast<std::uint8_t>(character));
    ++cursorColumn_;
  }
  if (ending == TextEnding::NewLine) newLine();
  if (ending == TextEnding::NextZone) nextZone();
}

void Display::printNumber(long long value, TextEnding ending) {
  // The magnitude as unsigned, so the most negative value has one too.
  const unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
  // A leading blank stands in for the sign and a blank always follows: 5 prints as " 5 " and -5 as
  // "-5 ".
  std::string text = value < 0 ? "-" : " ";
  text += std::to_string(magnitude);
  text += ' ';
  printText(text, ending);
}

void Display::newLine() {
  cursorColumn_ = 1;
  if (cursorRow_ < textRows_) {
    ++cursorRow_;
  } else {
    scrollUp();
  }
}

void Display::nextZone() {
  // Zones start at columns 1, 15, 29 and so on: from column 5 the next is 15, and from 15 it is
  // 29.
  const int next = ((cursorColumn_ - 1) / kZoneWidth + 1) * kZoneWidth + 1;
  // A zone must fit whole: with 40 columns the one at 29 would end at 42, so the cursor goes to a
  // new line instead.
  if (next + kZoneWidth - 1 > textColumns_) {
    newLine();
  } else {
    cursorColumn_ = next;
  }
}

void Display::scrollUp() {
  // The text grid scrolls like a terminal's, so text never leaves the framebuffer.
  if (textRows_ == 0) return;
  const std::size_t rowPixels = static_cast<std::size_t>(width_) * kTextCellHeight;
  const std::size_t gridPixels = rowPixels * static_cast<std::size_t>(textRows_);
  // Copying forwards is right for this overlap, because each pixel row is read before it is
  // overwritten. The cursor stays on the last text row, which is blanked next.
  std::copy(pixels_.begin() + static_cast<std::ptrdiff_t>(rowPixels),
            pixels_.begin() + static_cast<std::ptrdiff_t>(gridPixels), pixels_.begin());
  std::fill(pixels_.begin() + static_cast<std::ptrdiff_t>(gridPixels - rowPixels),
            pixels_.begin() + static_cast<std::ptrdiff_t>(gridPixels), std::uint8_t{0});
  ++revision_;
}

void Display::drawCharacter(std::uint8_t code) {
  if (textRows_ == 0) return;
  const FontGlyph& glyph = cp437Font()[code];
  const int left = (cursorColumn_ - 1) * kTextCellWidth;
  const int top = (cursorRow_ - 1) * kTextCellHeight;
  const auto ink = static_cast<std::uint8_t>(textColour_);
  for (int row = 0; row < kTextCellHeight; ++row) {
    const std::uint8_t bits = glyph[static_cast<std::size_t>(row)];
    for (int column = 0; column < kTextCellWidth; ++column) {
      // The highest bit is the leftmost pixel: bits 0xC0 ink columns 0 and 1. Clear bits write
      // index 0, so a character replaces whatever was in its cell.
      pixels_[at(left + column, top + row)] = (bits & (0x80 >> column)) ? ink : std::uint8_t{0};
    }
  }
  ++revision_;
}

}  // namespace korva
