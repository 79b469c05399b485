// The window and its picture.
#include "platform/sdl/presenter.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frame_conversion.h"
#include "platform/sdl/steady_now.h"

namespace korva {
namespace {

constexpr int kAssumedRefreshHz = 60;
// The game's screen is 640 x 480; in a window it is shown at the largest whole scale that
// leaves some of the desktop around it.
constexpr int kBaseWidth = 640;
constexpr int kBaseHeight = 480;

[[noreturn]] void failWith(const std::string& what) {
  throw std::runtime_error(what + ": " + SDL_GetError());
}

int windowScale() {
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return 1;
  return std::max(1, std::min(desktop.w * 9 / 10 / kBaseWidth, desktop.h * 9 / 10 / kBaseHeight));
}

Duration refreshIntervalOf(SDL_Window* window) {
  SDL_DisplayMode mode;
  int hz = kAssumedRefreshHz;
  const int index = SDL_GetWindowDisplayIndex(window);
  if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0) {
    hz = mode.refresh_rate;
  }
  return std::chrono::duration_cast<Duration>(std::chrono::seconds{1}) / hz;
}

}  // namespace

Presenter::Presenter(const Display& display) : display_(display) {
  // Big square pixels, as on the screens the game was made for.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  // Switching to another program leaves the game's screen where it is.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // X11 can take the software renderer's picture directly; otherwise SDL passes it through a
  // second, OpenGL renderer, which costs several times the whole game on a machine without a GPU.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::string_view{driver} == "x11") {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  const int scale = windowScale();
  window_.reset(SDL_CreateWindow("Korva", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 kBaseWidth * scale, kBaseHeight * scale,
                                 SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_RESIZABLE));
  if (!window_) failWith("cannot open the game's window");
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!renderer_) failWith("cannot draw in the game's window");
  SDL_ShowCursor(SDL_DISABLE);
  refreshInterval_ = refreshIntervalOf(window_.get());
  nextSlot_ = steadyNow();
}

std::optional<Instant> Presenter::nextRefresh() const {
  const bool news = windowStale_ || shownRevision_ != display_.revision();
  if (!news) return std::nullopt;
  return nextSlot_;
}

void Presenter::refresh() {
  const auto due = nextRefresh();
  if (!due) return;
  const Instant now = steadyNow();
  if (now < *due) return;
  present();
  // Counted from now, not from the slot: after a quiet spell the next change shows at once,
  // and a slow present never makes the next one due already.
  nextSlot_ = now + refreshInterval_;
}

void Presenter::redraw() {
  // Textures may be gone with the device; a new one is cheap and the event is rare.
  texture_.reset();
  windowStale_ = true;
}

void Presenter::toggleFullScreen() {
  const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_.get(), full ? 0u : Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP});
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  refreshInterval_ = refreshIntervalOf(window_.get());
  windowStale_ = true;
}

void Presenter::fitTexture(int width, int height) {
  if (texture_ && width == textureWidth_ && height == textureHeight_) return;
  texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                   SDL_TEXTUREACCESS_STREAMING, width, height));
  if (!texture_) failWith("cannot make the picture for the game's window");
  SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
  textureWidth_ = width;
  textureHeight_ = height;
  // Both modes filled a 4:3 screen, so 320 x 200 is shown with its pixels a little taller.
  SDL_RenderSetLogicalSize(renderer_.get(), width, width * 3 / 4);
}

void Presenter::present() {
  SDL_Renderer* renderer = renderer_.get();
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(renderer);
  const int width = display_.width();
  const int height = display_.height();
  if (width > 0 && height > 0) {
    fitTexture(width, height);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) != 0) {
      failWith("cannot update the game's window");
    }
    const auto rowPixels = static_cast<std::size_t>(width);
    const auto rows = static_cast<std::size_t>(height);
    if (static_cast<std::size_t>(pitch) == rowPixels * sizeof(std::uint32_t)) {
      convertFrame(display_, {static_cast<std::uint32_t*>(pixels), rowPixels * rows});
    } else {
      std::vector<std::uint32_t> frame(rowPixels * rows);
      convertFrame(display_, frame);
      for (std::size_t row = 0; row < rows; ++row) {
        std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(row * rowPixels), rowPixels,
                    reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) +
                                                     row * static_cast<std::size_t>(pitch)));
      }
    }
    SDL_UnlockTexture(texture_.get());
    SDL_RenderCopy(renderer, texture_.get(), nullptr, nullptr);
  }
  SDL_RenderPresent(renderer);
  shownRevision_ = display_.revision();
  windowStale_ = false;
}

}  // namespace korva
