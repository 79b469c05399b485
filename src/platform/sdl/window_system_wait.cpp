// The X connection's descriptor, and a wait on it with a deadline in nanoseconds.
#include "platform/sdl/window_system_wait.h"

#include <SDL_syswm.h>

#include <chrono>

#include "platform/sdl/steady_now.h"

#if defined(SDL_VIDEO_DRIVER_X11) && defined(__linux__)
#include <poll.h>

#include <ctime>
// Looks up the X11 connection's descriptor once, at construction, then sleeps on it until it is
// readable or a deadline passes. In builds without X11 or Linux, connection_ stays -1 and until()
// returns at once. Nothing is read from the connection here, so taking the events is left to the
// caller.
#define KORVA_WAIT_ON_X11 1
#endif

namespace korva {

WindowSystemWait::WindowSystemWait(SDL_Window* window) {
#ifdef KORVA_WAIT_ON_X11
  SDL_SysWMinfo info;
  // SDL reads this version to know which layout of info the caller was built with, so it must be
  // filled in before the query.
  SDL_VERSION(&info.version);
  if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
      info.subsystem == SDL_SYSWM_X11) {
    connection_ = ConnectionNumber(info.info.x11.display);
  }
#else
  (void)window;
#endif
}

void WindowSystemWait::until(Instant deadline) const {
#ifdef KORVA_WAIT_ON_X11
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - steadyNow());
  if (left <= std::chrono::nanoseconds::zero()) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  timespec timeout{};
  timeout.tv_sec = static_cast<std::time_t>(seconds.count());
  // The part below a whole second, as ppoll requires: 2.5 s left gives 2 and 500,000,000.
  timeout.tv_nsec = static_cast<long>((left - seconds).count());
  pollfd connection{connection_, POLLIN, 0};
  ppoll(&connection, 1, &timeout, nullptr);
#else
  (void)deadline;
#endif
}

}  // namespace korva
