// SDL start-up and its event queue.
#include "platform/sdl/sdl_platform.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

namespace korva {
namespace {

// Long sleeps are taken in pieces that fit SDL's wait.
constexpr int kLongestWaitMs = 1000 * 1000;

}  // namespace

SdlLibrary::SdlLibrary() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::string reason = SDL_GetError();
    SDL_Quit();
    throw std::runtime_error("cannot open the game's window: " + reason);
  }
  // With no display SDL falls back to drivers that show nothing, and the game would wait
  // unseen for a key; those count only when asked for by name.
  const char* driverName = SDL_GetCurrentVideoDriver();
  const std::string_view driver = driverName != nullptr ? driverName : "";
  if ((driver == "offscreen" || driver == "dummy") &&
      SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr) {
    SDL_Quit();
    throw std::runtime_error("cannot open the game's window: no display found");
  }
  SDL_StartTextInput();
}

SdlLibrary::~SdlLibrary() {
  SDL_Quit();
}

bool SdlEventSource::poll(SDL_Event& event) {
  return SDL_PollEvent(&event) == 1;
}

bool SdlEventSource::wait(SDL_Event& event, std::optional<Instant> deadline) {
  if (!deadline) {
    if (SDL_WaitEvent(&event) == 1) return true;
    throw std::runtime_error(std::string("lost the window's events: ") + SDL_GetError());
  }
  for (;;) {
    const Duration left = *deadline - steadyNow();
    if (left <= Duration::zero()) return poll(event);
    // SDL waits in whole milliseconds; the last fraction is slept here.
    const auto milliseconds = std::min<std::chrono::milliseconds::rep>(
        std::chrono::duration_cast<std::chrono::milliseconds>(left).count(), kLongestWaitMs);
    if (milliseconds == 0) {
      std::this_thread::sleep_until(*deadline);
      return poll(event);
    }
    if (SDL_WaitEventTimeout(&event, static_cast<int>(milliseconds)) == 1) return true;
  }
}

SdlPlatform::SdlPlatform(const Framebuffer& picture, ControllerKeys controllerKeys)
    : presenter_(picture),
      pump_(events_, presenter_, *this, controllers_, std::move(controllerKeys)) {}

}  // namespace korva
