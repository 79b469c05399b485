// The game's window: the framebuffer through the palette, scaled up without smoothing and
// letter-boxed at 4:3, shown at most once per display refresh and only when there is news.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/sdl/event_pump.h"

namespace korva {

class Presenter final : public Screen {
 public:
  // Opens the window full screen; throws std::runtime_error when no window can be had.
  explicit Presenter(const Display& display);

  void refresh() override;
  std::optional<Instant> nextRefresh() const override;
  void redraw() override;
  void toggleFullScreen() override;

 private:
  void present();
  void fitTexture(int width, int height);

  const Display& display_;
  std::unique_ptr<SDL_Window, decltype(&SDL_DestroyWindow)> window_{nullptr, SDL_DestroyWindow};
  std::unique_ptr<SDL_Renderer, decltype(&SDL_DestroyRenderer)> renderer_{nullptr,
                                                                          SDL_DestroyRenderer};
  std::unique_ptr<SDL_Texture, decltype(&SDL_DestroyTexture)> texture_{nullptr, SDL_DestroyTexture};
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  Duration refreshInterval_{};
  // The earliest moment the next present may happen.
  Instant nextSlot_{};
  // The display revision on the screen now; nothing before the first present.
  std::optional<std::uint64_t> shownRevision_;
  bool windowStale_ = true;
};

}  // namespace korva
