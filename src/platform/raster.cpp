// Lines and the bounded fill.
#include "platform/raster.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace korva {

namespace {

// A line that runs one pixel across for each pixel down (or none across): the steps are all
// alike, so the part on the screen is found once and the pixels are written straight in.
void drawEvenLine(Framebuffer& frame, int x1, int y1, int x2, int y2, int index) {
  const int length = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
  const int stepX = x2 > x1 ? 1 : x2 < x1 ? -1 : 0;
  const int stepY = y2 > y1 ? 1 : y2 < y1 ? -1 : 0;
  // The steps i in [first, last] whose point lies on the screen.
  int first = 0;
  int last = length;
  const auto keepInside = [&](int start, int step, int size) {
    if (step == 0) {
      if (start < 0 || start >= size) last = -1;
      return;
    }
    // start + step * i within 0 .. size - 1
    const int low = step > 0 ? -start : start - (size - 1);
    const int high = step > 0 ? size - 1 - start : start;
    first = std::max(first, low);
    last = std::min(last, high);
  };
  keepInside(x1, stepX, frame.width());
  keepInside(y1, stepY, frame.height());
  const auto colour = static_cast<std::uint8_t>(index & 0x0F);
  if (first > last) return;
  if (stepY == 0) {
    const auto row = frame.writableRow(y1);
    const int left = std::min(x1 + stepX * first, x1 + stepX * last);
    std::fill_n(row.begin() + left, last - first + 1, colour);
    return;
  }
  for (int i = first; i <= last; ++i) {
    frame.writableRow(y1 + stepY * i)[static_cast<std::size_t>(x1 + stepX * i)] = colour;
  }
}

}  // namespace

void drawLine(Framebuffer& frame, int x1, int y1, int x2, int y2, int index) {
  const int dx = std::abs(x2 - x1);
  if (dx == 0 || y1 == y2 || dx == std::abs(y2 - y1)) {
    drawEvenLine(frame, x1, y1, x2, y2, index);
    return;
  }
  // Bresenham for every other slope.
  const int dy = -std::abs(y2 - y1);
  const int stepX = x1 < x2 ? 1 : -1;
  const int stepY = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  int x = x1;
  int y = y1;
  for (;;) {
    frame.setPixel(x, y, index);
    if (x == x2 && y == y2) break;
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

namespace {

// Pixels hold indices 0..15, so while a fill runs a filled pixel carries this bit as well:
// it tells the fill where it has been without a screen-sized table of its own, even where the
// fill index is not the border and the area already holds pixels of the fill index.
constexpr std::uint8_t kFilledMark = 0x10;

struct Seed {
  int x;
  int y;
};

}  // namespace

void fillBounded(Framebuffer& frame, int x, int y, int fillIndex, std::optional<int> borderIndex) {
  const int border = borderIndex.value_or(fillIndex) & 0x0F;
  if (!frame.contains(x, y) || frame.getPixel(x, y) == border) return;
  const auto filled = static_cast<std::uint8_t>((fillIndex & 0x0F) | kFilledMark);
  const int width = frame.width();
  const int height = frame.height();
  std::uint8_t* const pixels = frame.writableRows(0, height).data();
  const auto open = [border](std::uint8_t pixel) { return pixel < kFilledMark && pixel != border; };
  const auto rowAt = [&](int row) { return pixels + static_cast<std::ptrdiff_t>(row) * width; };

  int top = y;
  int bottom = y;
  std::vector<Seed> seeds{{x, y}};
  while (!seeds.empty()) {
    const Seed seed = seeds.back();
    seeds.pop_back();
    std::uint8_t* const line = rowAt(seed.y);
    if (!open(line[seed.x])) continue;
    int left = seed.x;
    while (left > 0 && open(line[left - 1])) --left;
    int right = seed.x;
    while (right + 1 < width && open(line[right + 1])) ++right;
    std::fill(line + left, line + right + 1, filled);
    top = std::min(top, seed.y);
    bottom = std::max(bottom, seed.y);
    // One seed for each run of open pixels just above and just below the span.
    for (const int next : {seed.y - 1, seed.y + 1}) {
      if (next < 0 || next >= height) continue;
      const std::uint8_t* const neighbour = rowAt(next);
      for (int px = left; px <= right; ++px) {
        if (!open(neighbour[px])) continue;
        seeds.push_back({px, next});
        while (px < right && open(neighbour[px + 1])) ++px;
      }
    }
  }
  for (std::uint8_t* pixel = rowAt(top); pixel != rowAt(bottom + 1); ++pixel) *pixel &= 0x0F;
}

}  // namespace korva
