// SDL start-up and its event queue.
#include "platform/sdl/sdl_platform.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sdl/video_drivers.h"

namespace korva {
namespace {

// Long sleeps are taken in pieces that fit SDL's wait.
constexpr int kLongestWaitMs = 1000 * 1000;
// How long a wait for the next event, with no deadline of its own, goes without looking whether
// the window system is still there.
constexpr Duration kLongestUnlookedWait = std::chrono::milliseconds{100};

}  // namespace

SdlLibrary::SdlLibrary() {
  const bool driverNamed = SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr;
  if (!driverNamed) {
    std::vector<std::string_view> available;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
      available.emplace_back(SDL_GetVideoDriver(i));
    const std::string drivers = videoDriversToTry(available, processEnvironment);
    if (drivers.empty())
      throw std::runtime_error("cannot open the game's window: no display found");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::string reason = driverNamed ? SDL_GetError() : "no display found";
    SDL_Quit();
    throw std::runtime_error("cannot open the game's window: " + reason);
  }
  SDL_StartTextInput();
}

SdlLibrary::~SdlLibrary() {
  // SDL's video would close a display whose connection is gone, and wait for it for ever.
  if (!windowSystemLost()) SDL_Quit();
}

bool SdlEventSource::poll(SDL_Event& event) {
  const bool got = SDL_PollEvent(&event) == 1;
  loss_.stopIfLost();
  return got;
}

bool SdlEventSource::wait(SDL_Event& event, std::optional<Instant> deadline) {
  if (!deadline && windowSystem_.available()) {
    // SDL's own wait with no end goes round for ever inside itself once the X connection has
    // gone, where nothing can see it: a wait with no deadline looks out again now and then.
    while (!wait(event, steadyNow() + kLongestUnlookedWait)) {
    }
    return true;
  }
  if (!deadline) {
    if (SDL_WaitEvent(&event) == 1) return true;
    throw std::runtime_error(std::string("lost the window's events: ") + SDL_GetError());
  }
  for (;;) {
    const Duration left = *deadline - steadyNow();
    if (left <= Duration::zero()) return poll(event);
    // One wake, at the deadline or at the window system's news. SDL itself waits for that
    // connection alone while no game controller is in; with one in, it looks at the controllers
    // every millisecond, and its own wait is the one to take.
    if (windowSystem_.available() && SDL_NumJoysticks() == 0) {
      if (poll(event)) return true;
      windowSystem_.until(*deadline);
      continue;
    }
    // SDL waits in whole milliseconds; the last fraction is slept here.
    const auto milliseconds = std::min<std::chrono::milliseconds::rep>(
        std::chrono::duration_cast<std::chrono::milliseconds>(left).count(), kLongestWaitMs);
    if (milliseconds == 0) {
      std::this_thread::sleep_until(*deadline);
      return poll(event);
    }
    const bool got = SDL_WaitEventTimeout(&event, static_cast<int>(milliseconds)) == 1;
    loss_.stopIfLost();
    if (got) return true;
  }
}

SdlPlatform::SdlPlatform(const Framebuffer& picture, ControllerKeys controllerKeys, bool fullScreen,
                         const KeyTranslation* keys, float volume)
    : presenter_(picture, fullScreen),
      sound_(volume),
      events_(presenter_.window()),
      pump_(events_, presenter_, *this, controllers_, std::move(controllerKeys), keys) {}

void SdlPlatform::requestQuit() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

}  // namespace korva
