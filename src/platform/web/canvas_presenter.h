// The game's picture on the page's canvas: converted through the palette only when it has
// changed, and put on the canvas at most once per animation frame.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/framebuffer.h"
#include "platform/web/page.h"

namespace korva {

class CanvasPresenter {
 public:
  CanvasPresenter(const Framebuffer& picture, Page& page);

  // Before the game lets the browser run: asks for an animation frame when the canvas is
  // behind the picture and none is asked for yet.
  void requestFrameIfBehind();
  // At the animation frame: the picture as it stands now, if the canvas does not show it yet.
  void present();
  // Whether the canvas has shown the picture as it stood at `revision`, or a later one.
  bool hasShown(std::uint64_t revision) const { return shown_ && *shown_ >= revision; }

 private:
  const Framebuffer& picture_;
  Page& page_;
  // The picture's revision on the canvas; nothing before the first present.
  std::optional<std::uint64_t> shown_;
  bool frameRequested_ = false;
  // The canvas's bytes, kept between presents: a new picture reuses them.
  std::vector<std::uint8_t> rgba_;
};

}  // namespace korva
