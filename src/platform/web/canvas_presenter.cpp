// The picture's pace to the canvas, and its conversion into the bytes a canvas takes.
#include "platform/web/canvas_presenter.h"

#include <algorithm>
#include <array>

#include "platform/frame_conversion.h"

namespace korva {
namespace {

// A canvas's ImageData holds red, green, blue and alpha bytes in that order; the colours are
// the desktop's, 6-bit channels widened as there.
void convertToCanvasBytes(const Framebuffer& frame, std::vector<std::uint8_t>& rgba) {
  std::array<std::array<std::uint8_t, 4>, kPaletteSize> lookup{};
  for (std::size_t i = 0; i < lookup.size(); ++i) {
    const std::uint32_t argb = toArgb(frame.palette()[i]);
    lookup[i] = {static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                 static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24)};
  }
  const auto pixels = frame.pixels();
  rgba.resize(pixels.size() * 4);
  auto out = rgba.begin();
  for (const std::uint8_t index : pixels) {
    const auto& bytes = lookup[index & 0x0F];
    out = std::copy(bytes.begin(), bytes.end(), out);
  }
}

}  // namespace

CanvasPresenter::CanvasPresenter(const Framebuffer& picture, Page& page)
    : picture_(picture), page_(page) {}

void CanvasPresenter::requestFrameIfBehind() {
  if (frameRequested_ || hasShown(picture_.revision())) return;
  frameRequested_ = true;
  page_.requestAnimationFrame();
}

void CanvasPresenter::present() {
  frameRequested_ = false;
  // A frame asked for by an earlier picture still shows the newest one.
  const std::uint64_t revision = picture_.revision();
  if (hasShown(revision)) return;
  convertToCanvasBytes(picture_, rgba_);
  page_.putPicture(rgba_, picture_.width(), picture_.height());
  shown_ = revision;
}

}  // namespace korva
