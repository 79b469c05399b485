// Lines and the bounded fill.
#include "platform/raster.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
// fill index is not the border and the area already holds pixels of the fill index. A fill
// whose index is its border needs no mark: what it fills is border already.
constexpr std::uint8_t kFilledMark = 0x10;

// The fill looks for the ends of runs 32 pixels at a time: two vectors of sixteen bytes (SSE2
// registers on x86; the compiler's vector extension keeps it portable), compared with the
// pixels that stop it and read back as one bit a pixel, in memory order.
using Block = std::uint8_t __attribute__((vector_size(16)));
constexpr int kBlockPixels = sizeof(Block);
constexpr int kStridePixels = 2 * kBlockPixels;

std::uint32_t bitsOf(Block found) {
#ifdef __SSE2__
  return static_cast<std::uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(found)));
#else
  std::uint32_t bits = 0;
  for (int i = 0; i < kBlockPixels; ++i) bits |= static_cast<std::uint32_t>(found[i] & 1) << i;
  return bits;
#endif
}

// The pixels that stop a fill: its border, and the pixels it has already filled.
class Stops {
 public:
  Stops(std::uint8_t border, std::uint8_t filled) : border_(border), filled_(filled) {
    for (int i = 0; i < kBlockPixels; ++i) {
      borders_[i] = border;
      fills_[i] = filled;
    }
  }

  bool at(std::uint8_t pixel) const { return pixel == border_ || pixel == filled_; }

  // The first stop in [from, to) of the row, or `to` if none.
  int first(const std::uint8_t* row, int from, int to) const { return firstOf(row, from, to, 0); }
  // The first pixel in [from, to) that is not a stop, or `to` if none.
  int firstOpen(const std::uint8_t* row, int from, int to) const {
    return firstOf(row, from, to, ~std::uint32_t{0});
  }
  // The last stop in [from, to), or from - 1 if none.
  int last(const std::uint8_t* row, int from, int to) const {
    int x = to;
    for (; x - kStridePixels >= from; x -= kStridePixels) {
      if (const std::uint32_t bits = in(row + x - kStridePixels)) {
        return x - 1 - std::countl_zero(bits);
      }
    }
    if (x == from) return from - 1;
    if (to - from >= kStridePixels) {
      // The 32 pixels from `from`, of which those from x on are looked at already.
      const std::uint32_t bits = in(row + from) & ((std::uint32_t{1} << (x - from)) - 1);
      return bits != 0 ? from + kStridePixels - 1 - std::countl_zero(bits) : from - 1;
    }
    for (; x > from; --x) {
      if (at(row[x - 1])) return x - 1;
    }
    return from - 1;
  }

 private:
  // The first pixel in [from, to) whose stop bit differs from `flip`'s.
  int firstOf(const std::uint8_t* row, int from, int to, std::uint32_t flip) const {
    int x = from;
    for (; x + kStridePixels <= to; x += kStridePixels) {
      if (const std::uint32_t bits = in(row + x) ^ flip) return x + std::countr_zero(bits);
    }
    if (x == to) return to;
    if (to - from >= kStridePixels) {
      // The last 32 pixels before `to`, of which those before x are looked at already.
      const int start = to - kStridePixels;
      const std::uint32_t bits = (in(row + start) ^ flip) >> (x - start);
      return bits != 0 ? x + std::countr_zero(bits) : to;
    }
    const bool stop = flip == 0;
    for (; x < to; ++x) {
      if (at(row[x]) == stop) return x;
    }
    return to;
  }

  // Bit i set where pixel i of the 32 from `pixels` is a stop.
  std::uint32_t in(const std::uint8_t* pixels) const {
    Block low;
    Block high;
    std::memcpy(&low, pixels, sizeof low);
    std::memcpy(&high, pixels + kBlockPixels, sizeof high);
    const auto stopsIn = [this](Block block) {
      return bitsOf(reinterpret_cast<Block>((block == borders_) | (block == fills_)));
    };
    return stopsIn(low) | stopsIn(high) << kBlockPixels;
  }

  std::uint8_t border_;
  std::uint8_t filled_;
  Block borders_;
  Block fills_;
};

// A run of pixels the fill has just filled on the row `y - dy`, from `left` to `right`: the row
// `y` beside it is still to be looked at.
struct Span {
  int y;
  int left;
  int right;
  int dy;
};

}  // namespace

// Each span filled hands on the row beyond it, and only the parts of the row behind it that
// stick out past the span it came from: the row it came from is filled already there. So each
// row is read about once, not once for itself and again from each neighbour.
void fillBounded(Framebuffer& frame, int x, int y, int fillIndex, std::optional<int> borderIndex) {
  const auto border = static_cast<std::uint8_t>(borderIndex.value_or(fillIndex) & 0x0F);
  if (!frame.contains(x, y) || frame.getPixel(x, y) == border) return;
  const auto fill = static_cast<std::uint8_t>(fillIndex & 0x0F);
  const bool marks = fill != border;
  const auto filled = static_cast<std::uint8_t>(marks ? fill | kFilledMark : fill);
  const Stops stops(border, filled);
  const int width = frame.width();
  const int height = frame.height();
  std::uint8_t* const pixels = frame.writableRows(0, height).data();
  const auto rowAt = [&](int row) { return pixels + static_cast<std::ptrdiff_t>(row) * width; };

  std::vector<Span> spans;
  const auto handOn = [&](int row, int left, int right, int dy) {
    const int next = row + dy;
    if (next >= 0 && next < height) spans.push_back({next, left, right, dy});
  };
  // The start is looked at as if a span of one pixel below it had been filled; the row below
  // is then looked at from the start's own row, once that is filled.
  handOn(y, x, x, 1);
  handOn(y + 1, x, x, -1);
  int top = y;
  int bottom = y;
  while (!spans.empty()) {
    const Span span = spans.back();
    spans.pop_back();
    std::uint8_t* const line = rowAt(span.y);
    // Fills the run that starts at `from` and hands on what lies beside it.
    const auto fillRun = [&](int from) {
      const int end = stops.first(line, from + 1, width);
      std::memset(line + from, filled, static_cast<std::size_t>(end - from));
      handOn(span.y, from, end - 1, span.dy);
      if (end > span.right + 1) handOn(span.y, span.right + 1, end - 1, -span.dy);
      return end;
    };
    int at = span.left;
    if (stops.at(line[at])) {
      at = stops.firstOpen(line, at + 1, span.right + 1);
    } else {
      const int left = stops.last(line, 0, at) + 1;
      if (left < at) handOn(span.y, left, at - 1, -span.dy);
      at = stops.firstOpen(line, fillRun(left) + 1, span.right + 1);
      top = std::min(top, span.y);
      bottom = std::max(bottom, span.y);
    }
    while (at <= span.right) {
      at = stops.firstOpen(line, fillRun(at) + 1, span.right + 1);
      top = std::min(top, span.y);
      bottom = std::max(bottom, span.y);
    }
  }
  if (!marks) return;
  // The marks off again, a block at a time.
  Block indexBits;
  for (int i = 0; i < kBlockPixels; ++i) indexBits[i] = 0x0F;
  std::uint8_t* pixel = rowAt(top);
  std::uint8_t* const end = rowAt(bottom + 1);
  for (; end - pixel >= kBlockPixels; pixel += kBlockPixels) {
    Block block;
    std::memcpy(&block, pixel, sizeof block);
    block &= indexBits;
    std::memcpy(pixel, &block, sizeof block);
  }
  for (; pixel != end; ++pixel) *pixel &= 0x0F;
}

}  // namespace korva
