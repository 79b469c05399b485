// Asking the X server for a window's size, through the X library SDL has already loaded.
#include "platform/sdl/window_system_size.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

namespace korva {

std::optional<WindowSize> windowSystemSize(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return std::nullopt;
  }
  // Only ever the copy SDL itself uses; the game does not load the library or link to it.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return std::nullopt;
  using GetAttributes = Status (*)(::Display*, ::Window, XWindowAttributes*);
  const auto getAttributes = reinterpret_cast<GetAttributes>(dlsym(xlib, "XGetWindowAttributes"));
  std::optional<WindowSize> size;
  XWindowAttributes attributes{};
  if (getAttributes != nullptr &&
      getAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0) {
    size = WindowSize{attributes.width, attributes.height};
  }
  dlclose(xlib);
  return size;
#else
  (void)window;
  return std::nullopt;
#endif
}

}  // namespace korva
