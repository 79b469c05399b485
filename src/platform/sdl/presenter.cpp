// The window and its picture.
#include "platform/sdl/presenter.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frame_conversion.h"
#include "platform/note_picture.h"
#include "platform/picture_fit.h"
#include "platform/sdl/steady_now.h"
#include "platform/sdl/window_system_loss.h"
#include "platform/sdl/window_system_size.h"

namespace korva {
namespace {

constexpr int kAssumedRefreshHz = 60;
// The game's screen is 640 x 480; in a window it is shown at the largest whole scale that
// leaves some of the desktop around it.
constexpr int kBaseWidth = 640;
constexpr int kBaseHeight = 480;
// How long a window manager is given to carry out a switch to full screen before the game looks
// at what it did.
constexpr Duration kFullScreenSettle = std::chrono::milliseconds{100};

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

bool isFullScreen(SDL_Window* window) {
  return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

std::optional<Instant> earliest(std::initializer_list<std::optional<Instant>> moments) {
  std::optional<Instant> first;
  for (const auto& moment : moments) {
    if (moment && (!first || *moment < *first)) first = moment;
  }
  return first;
}

}  // namespace

Presenter::Presenter(const Framebuffer& picture, bool fullScreen)
    : picture_(picture),
      pacer_(std::chrono::duration_cast<Duration>(std::chrono::seconds{1}) / kAssumedRefreshHz),
      fullScreen_(fullScreen) {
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
  windowedWidth_ = kBaseWidth * scale;
  windowedHeight_ = kBaseHeight * scale;
  const Uint32 fullScreenFlag = fullScreen ? Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP} : 0u;
  window_.reset(SDL_CreateWindow("Korva", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 windowedWidth_, windowedHeight_,
                                 fullScreenFlag | SDL_WINDOW_RESIZABLE));
  if (!window_) failWith("cannot open the game's window");
  // SDL's software renderer unless the player names another in SDL_RENDER_DRIVER (a hint set
  // here gives way to the variable). Without a GPU, SDL's first choice is OpenGL on a software
  // rasteriser, which takes the round from about 4% of a core to about 30%, with 100 MB and
  // thirty threads more; the picture is small enough that a GPU gains little.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!renderer_) failWith("cannot draw in the game's window");
  const bool granted = isFullScreen(window_.get());
  SDL_ShowCursor(granted ? SDL_DISABLE : SDL_ENABLE);
  pacer_.setInterval(refreshIntervalOf(window_.get()));
  fullScreen_.switched(granted, steadyNow());
  if (granted) fullScreenCheck_ = steadyNow() + kFullScreenSettle;
}

bool Presenter::news() const {
  return windowStale_ || shownRevision_ != picture_.revision();
}

std::optional<Instant> Presenter::nextRefresh() const {
  return earliest({pacer_.nextShow(news()), fullScreen_.nextSwitch(), fullScreenCheck_});
}

Duration Presenter::refreshCost() const {
  const Instant now = steadyNow();
  Duration cost = pacer_.expectedCost(now);
  // A due switch blocks; so may a due look at a switch to full screen, which can undo it.
  const auto switchDue = fullScreen_.nextSwitch();
  if ((switchDue && now >= *switchDue) || (fullScreenCheck_ && now >= *fullScreenCheck_)) {
    cost += switchCost_;
  }
  return cost;
}

Presenter::~Presenter() {
  if (!windowSystemLost()) return;
  // Destroying them would wait on a connection that is gone; the program is ending anyway.
  (void)noteTexture_.release();
  (void)texture_.release();
  (void)renderer_.release();
  (void)window_.release();
}

void Presenter::refresh() {
  if (const auto due = fullScreen_.nextSwitch(); due && steadyNow() >= *due) {
    switchFullScreen(fullScreen_.wanted());
  }
  if (fullScreenCheck_ && steadyNow() >= *fullScreenCheck_) checkFullScreenTaken();
  // Slots are counted from the start of a present: after a quiet spell the next change shows
  // at once, and a steady stream of changes is shown once per refresh.
  const Instant now = steadyNow();
  if (!pacer_.due(now, news())) return;
  pacer_.shown(now, present());
}

void Presenter::redraw() {
  // Textures may be gone with the device; a new one is cheap and the event is rare.
  texture_.reset();
  windowStale_ = true;
}

void Presenter::switchFullScreen(bool fullScreen) {
  // Blocks while the window system carries the switch out (up to a tenth of a second where
  // nothing answers), which is why requests are gathered before they get here.
  const Instant began = steadyNow();
  SDL_SetWindowFullscreen(window_.get(), fullScreen ? Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP} : 0u);
  const bool nowFullScreen = isFullScreen(window_.get());
  // Back in a window SDL may go on counting the desktop's size as the window's (it takes the
  // full-screen size for the window's own); asking for the window's size puts that right.
  if (!nowFullScreen) SDL_SetWindowSize(window_.get(), windowedWidth_, windowedHeight_);
  SDL_ShowCursor(nowFullScreen ? SDL_DISABLE : SDL_ENABLE);
  pacer_.setInterval(refreshIntervalOf(window_.get()));
  fullScreen_.switched(nowFullScreen, steadyNow());
  switchCost_ = steadyNow() - began;
  fullScreenCheck_.reset();
  if (nowFullScreen) fullScreenCheck_ = steadyNow() + kFullScreenSettle;
  windowStale_ = true;
}

void Presenter::checkFullScreenTaken() {
  fullScreenCheck_.reset();
  if (!isFullScreen(window_.get())) return;
  const auto real = windowSystemSize(window_.get());
  WindowSize believed;
  SDL_GetWindowSize(window_.get(), &believed.width, &believed.height);
  if (!real || *real == believed) return;
  // No window manager carried the switch out (or one refused it): the window kept its size
  // while SDL counts it as the whole screen and would draw for that. As a window again, SDL's
  // figures are the window's own, and the picture is fitted to the window it really is.
  switchFullScreen(false);
}

void Presenter::fitTexture(int width, int height) {
  if (texture_ && width == textureWidth_ && height == textureHeight_) return;
  // The converted pixels are 0xFFRRGGBB, which is also what a window of 32-bit pixels without
  // alpha takes: a texture in the window's own format is copied to it without a conversion.
  const Uint32 windowFormat = SDL_GetWindowPixelFormat(window_.get());
  const Uint32 format =
      windowFormat == SDL_PIXELFORMAT_RGB888 ? windowFormat : Uint32{SDL_PIXELFORMAT_ARGB8888};
  texture_.reset(
      SDL_CreateTexture(renderer_.get(), format, SDL_TEXTUREACCESS_STREAMING, width, height));
  if (!texture_) failWith("cannot make the picture for the game's window");
  shown_.forget();
  SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
  // The picture is opaque: copied, not blended (a texture with an alpha channel blends unless
  // told), which is the same picture for less work.
  SDL_SetTextureBlendMode(texture_.get(), SDL_BLENDMODE_NONE);
  textureWidth_ = width;
  textureHeight_ = height;
}

void Presenter::showNotes(const std::vector<NoteLine>& notes) {
  if (notes == notes_) return;
  notes_ = notes;
  makeNoteTexture();
}

void Presenter::showMeter(const std::vector<NoteLine>& lines) {
  if (lines == meter_) return;
  meter_ = lines;
  if (meterOn_) makeNoteTexture();
}

void Presenter::toggleMeter() {
  meterOn_ = !meterOn_;
  if (!meter_.empty()) makeNoteTexture();
}

void Presenter::makeNoteTexture() {
  noteTexture_.reset();
  windowStale_ = true;
  const NotePicture picture = notePicture(meterOn_ ? meter_ : std::vector<NoteLine>{}, notes_);
  if (picture.empty()) return;
  noteTexture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STATIC, picture.width, picture.height));
  if (!noteTexture_) return;  // the game goes on without its notes
  // The bands cover the picture; around a shorter line's band the picture shows through.
  SDL_SetTextureBlendMode(noteTexture_.get(), SDL_BLENDMODE_BLEND);
  SDL_UpdateTexture(noteTexture_.get(), nullptr, picture.pixels.data(),
                    picture.width * static_cast<int>(sizeof(std::uint32_t)));
}

void Presenter::drawNotes(const PictureRect& fit) {
  if (!noteTexture_) return;
  int width = 0;
  int height = 0;
  SDL_QueryTexture(noteTexture_.get(), nullptr, nullptr, &width, &height);
  // Scaled as the game's pixels are, centred on the picture's lower edge.
  const int scaledWidth = width * fit.width / kBaseWidth;
  const int scaledHeight = height * fit.height / kBaseHeight;
  const SDL_Rect where{fit.x + (fit.width - scaledWidth) / 2, fit.y + fit.height - scaledHeight,
                       scaledWidth, scaledHeight};
  SDL_RenderCopy(renderer_.get(), noteTexture_.get(), nullptr, &where);
}

Duration Presenter::present() {
  SDL_Renderer* renderer = renderer_.get();
  const int width = picture_.width();
  const int height = picture_.height();
  if (width > 0 && height > 0) fitTexture(width, height);
  // Making a texture (after a change of mode) is no part of what a present costs from then on.
  const Instant began = steadyNow();
  // Measured at every present: the window may have been resized, switched or refused.
  int outputWidth = 0;
  int outputHeight = 0;
  SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
  const PictureRect fit = fitPicture(outputWidth, outputHeight);
  // Black bars where the picture does not reach; a picture that fills the window leaves none.
  const bool picture = width > 0 && height > 0;
  if (!picture || fit != PictureRect{0, 0, outputWidth, outputHeight}) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer);
  }
  if (picture) {
    // Only the rows that changed since the last present are converted and sent: during a round
    // that is a few rows around each rider and the readouts.
    for (const RowRun& run : shown_.show(picture_)) {
      const SDL_Rect rows{0, run.first, width, run.count};
      void* pixels = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(texture_.get(), &rows, &pixels, &pitch) != 0) {
        failWith("cannot update the game's window");
      }
      const auto pitchPixels = static_cast<std::size_t>(pitch) / sizeof(std::uint32_t);
      convertRows(
          picture_, run,
          {static_cast<std::uint32_t*>(pixels),
           pitchPixels * static_cast<std::size_t>(run.count - 1) + static_cast<std::size_t>(width)},
          pitchPixels);
      SDL_UnlockTexture(texture_.get());
    }
    const SDL_Rect where{fit.x, fit.y, fit.width, fit.height};
    SDL_RenderCopy(renderer, texture_.get(), nullptr, &where);
    drawNotes(fit);
  }
  SDL_RenderPresent(renderer);
  shownRevision_ = picture_.revision();
  windowStale_ = false;
  return steadyNow() - began;
}

}  // namespace korva
