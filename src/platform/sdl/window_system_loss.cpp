// Xlib's handlers for a lost connection, turned into the game's stop.
#include "platform/sdl/window_system_loss.h"

#include <SDL_syswm.h>

#include <atomic>
#include <iostream>
#include <mutex>

#include "platform/program_control.h"

#if defined(SDL_VIDEO_DRIVER_X11) && defined(__linux__)
#include <dlfcn.h>
#define KORVA_WATCH_X11 1
#endif

namespace korva {
namespace {

inline constexpr int kLostExitStatus = 1;

#ifdef KORVA_WATCH_X11
// Xlib calls its handlers with nothing of the game's: what they note has to be here. There is
// one window, so one connection to watch.
struct Loss {
  std::atomic<bool> happened{false};
  std::atomic<bool> told{false};
  std::mutex mutex;
  std::string server;  // the display's name, as Xlib gives it (":0")
  XIOErrorHandler previous = nullptr;
  bool watching = false;
  // Xlib as SDL loaded it: the game does not load the library or link to it.
  void* xlib = nullptr;
  XIOErrorHandler (*setHandler)(XIOErrorHandler) = nullptr;
};
Loss& loss() {
  static Loss instance;
  return instance;
}

// Called first: it would print Xlib's message, which the game's own line replaces.
int quietly(Display*) {
  return 0;
}

// Called next: where Xlib would exit, the loss is noted and the call returns. The connection is
// marked broken, so later calls on it return without waiting. Nothing here may reach SDL: an
// event pushed now would wake the window through SDL's second connection, gone as well when the
// server is, and with Xlib's exit on it.
void noteLoss(Display*, void*) {
  loss().happened = true;
}
#endif

}  // namespace

WindowSystemLoss::WindowSystemLoss(SDL_Window* window) {
#ifdef KORVA_WATCH_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return;
  }
  Display* display = info.info.x11.display;
  Loss& state = loss();
  const std::lock_guard lock(state.mutex);
  state.xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (state.xlib == nullptr) return;
  using SetExitHandler = void (*)(Display*, XIOErrorExitHandler, void*);
  state.setHandler = reinterpret_cast<XIOErrorHandler (*)(XIOErrorHandler)>(
      dlsym(state.xlib, "XSetIOErrorHandler"));
  const auto setExitHandler =
      reinterpret_cast<SetExitHandler>(dlsym(state.xlib, "XSetIOErrorExitHandler"));
  // An Xlib older than 1.7 has no exit handler to take over: its own exit stands.
  if (state.setHandler == nullptr || setExitHandler == nullptr) {
    dlclose(state.xlib);
    state.xlib = nullptr;
    return;
  }
  state.happened = false;
  state.told = false;
  state.server = DisplayString(display);
  state.previous = state.setHandler(&quietly);
  setExitHandler(display, &noteLoss, nullptr);
  state.watching = true;
#else
  (void)window;
#endif
}

WindowSystemLoss::~WindowSystemLoss() {
#ifdef KORVA_WATCH_X11
  Loss& state = loss();
  const std::lock_guard lock(state.mutex);
  if (!state.watching) return;
  // The display (and its exit handler with it) goes with SDL; Xlib's message comes back for
  // whatever else the program opens.
  state.setHandler(state.previous);
  dlclose(state.xlib);
  state.xlib = nullptr;
  state.watching = false;
#endif
}

bool windowSystemLost() {
#ifdef KORVA_WATCH_X11
  return loss().happened;
#else
  return false;
#endif
}

std::optional<std::string> WindowSystemLoss::lost() const {
#ifdef KORVA_WATCH_X11
  Loss& state = loss();
  if (!state.happened) return std::nullopt;
  const std::lock_guard lock(state.mutex);
  return "lost the window: the connection to the X server \"" + state.server + "\" broke";
#else
  return std::nullopt;
#endif
}

void WindowSystemLoss::stopIfLost() const {
  const auto why = lost();
  if (!why) return;
#ifdef KORVA_WATCH_X11
  // One line, however many looks at the events the stop's way out still takes.
  if (!loss().told.exchange(true)) std::cerr << "korva: " << *why << std::endl;
#endif
  endProgram(kLostExitStatus);
}

}  // namespace korva
