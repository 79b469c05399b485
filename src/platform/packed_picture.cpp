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

// What is left of a row once its prediction is taken away: predicted() for the whole row.
void leftOver(std::span<const std::uint8_t> row, std::span<const std::uint8_t> above,
              int prediction, std::span<std::uint8_t> left) {
  const std::size_t width = row.size();
  if (above.empty() || prediction == 0) {
    std::copy(row.begin(), row.end(), left.begin());
    return;
  }
  if (width == 0) return;
  const auto apart = [](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(a ^ b);
  };
  switch (prediction) {
    case 1:
      for (std::size_t x = 0; x < width; ++x) left[x] = apart(row[x], above[x]);
      break;
    case 2:
      left[0] = row[0];
      for (std::size_t x = 1; x < width; ++x) left[x] = apart(row[x], above[x - 1]);
      break;
    default:
      for (std::size_t x = 0; x + 1 < width; ++x) left[x] = apart(row[x], above[x + 1]);
      left[width - 1] = row[width - 1];
      break;
  }
}

std::size_t runsIn(std::span<const std::uint8_t> left) {
  std::size_t runs = left.empty() ? 0 : 1;
  for (std::size_t x = 1; x < left.size(); ++x) runs += left[x] != left[x - 1] ? 1u : 0u;
  return runs;
}

}  // namespace

void PackedPicture::pack(const Framebuffer& picture) {
  mode_ = picture.mode();
  palette_ = picture.palette();
  runs_.clear();
  const int height = picture.height();
  const auto width = static_cast<std::size_t>(picture.width());
  std::array<std::vector<std::uint8_t>, kPredictions> left;
  for (auto& each : left) each.resize(width);
  std::span<const std::uint8_t> above;
  for (int y = 0; y < height; ++y) {
    const std::span<const std::uint8_t> row = picture.row(y);
    // The prediction that leaves the fewest runs (the first of those alike).
    std::size_t best = 0;
    std::size_t fewest = 0;
    for (std::size_t p = 0; p < kPredictions; ++p) {
      leftOver(row, above, static_cast<int>(p), left[p]);
      const std::size_t runs = runsIn(left[p]);
      if (p == 0 || runs < fewest) {
        best = p;
        fewest = runs;
      }
      // A row that is one run can be told no shorter.
      if (fewest == 1) break;
    }
    runs_.push_back(static_cast<std::uint8_t>(best));
    const std::vector<std::uint8_t>& told = left[best];
    std::size_t x = 0;
    while (x < width) {
      std::size_t end = x + 1;
      while (end < width && told[end] == told[x]) ++end;
      putCount(runs_, end - x);
      runs_.push_back(told[x]);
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
