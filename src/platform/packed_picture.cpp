// Packing and unpacking pictures.
#include "platform/packed_picture.h"

#include <array>
#include <cassert>
#include <span>

namespace korva {
namespace {

// What each row is told against: nothing, the pixel above, above and one to the left, above
// and one to the right (a pixel off the row counts as 0).
constexpr int kPredictions = 4;

std::uint8_t predicted(std::span<const std::uint8_t> above, int prediction, std::size_t x) {
  if (above.empty()) return 0;
  switch (prediction) {
    case 1:
      return above[x];
    case 2:
      return x == 0 ? std::uint8_t{0} : above[x - 1];
    case 3:
      return x + 1 == above.size() ? std::uint8_t{0} : above[x + 1];
    default:
      return 0;
  }
}

void putCount(std::vector<std::uint8_t>& out, std::size_t count) {
  while (count >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(count | 0x80));
    count >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(count));
}

std::size_t countAt(const std::vector<std::uint8_t>& in, std::size_t& at) {
  std::size_t count = 0;
  int shift = 0;
  for (;;) {
    const std::uint8_t byte = in[at++];
    count |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return count;
    shift += 7;
  }
}

}  // namespace

void PackedPicture::pack(const Framebuffer& picture) {
  mode_ = picture.mode();
  palette_ = picture.palette();
  runs_.clear();
  const int height = picture.height();
  std::span<const std::uint8_t> above;
  for (int y = 0; y < height; ++y) {
    const std::span<const std::uint8_t> row = picture.row(y);
    // The runs each prediction leaves, counted in one pass.
    std::array<std::size_t, kPredictions> runs{};
    std::array<std::uint8_t, kPredictions> last{};
    for (std::size_t x = 0; x < row.size(); ++x) {
      for (int p = 0; p < kPredictions; ++p) {
        const auto left = static_cast<std::uint8_t>(row[x] ^ predicted(above, p, x));
        const auto i = static_cast<std::size_t>(p);
        if (x == 0 || left != last[i]) ++runs[i];
        last[i] = left;
      }
    }
    int best = 0;
    for (int p = 1; p < kPredictions; ++p) {
      if (runs[static_cast<std::size_t>(p)] < runs[static_cast<std::size_t>(best)]) best = p;
    }
    runs_.push_back(static_cast<std::uint8_t>(best));
    std::size_t x = 0;
    while (x < row.size()) {
      const auto value = static_cast<std::uint8_t>(row[x] ^ predicted(above, best, x));
      std::size_t end = x + 1;
      while (end < row.size() &&
             static_cast<std::uint8_t>(row[end] ^ predicted(above, best, end)) == value) {
        ++end;
      }
      putCount(runs_, end - x);
      runs_.push_back(value);
      x = end;
    }
    above = row;
  }
}

void PackedPicture::unpackInto(Framebuffer& picture) const {
  picture.setMode(mode_);
  for (int index = 0; index < kPaletteSize; ++index) {
    picture.setPaletteEntry(index, colourValue(palette_[static_cast<std::size_t>(index)]));
  }
  const int height = picture.height();
  if (height == 0) return;
  const auto width = static_cast<std::size_t>(picture.width());
  const std::span<std::uint8_t> pixels = picture.writableRows(0, height);
  std::size_t at = 0;
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    const std::span<std::uint8_t> row = pixels.subspan(y * width, width);
    const std::span<const std::uint8_t> above =
        y == 0 ? std::span<const std::uint8_t>{} : pixels.subspan((y - 1) * width, width);
    const int prediction = runs_[at++];
    std::size_t x = 0;
    while (x < width) {
      const std::size_t count = countAt(runs_, at);
      const std::uint8_t value = runs_[at++];
      assert(count > 0 && x + count <= width);
      for (const std::size_t end = x + count; x < end; ++x) {
        row[x] = static_cast<std::uint8_t>(value ^ predicted(above, prediction, x));
      }
    }
  }
}

}  // namespace korva
