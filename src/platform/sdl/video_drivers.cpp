// Choosing the video drivers worth trying.
#include "platform/sdl/video_drivers.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace korva {
namespace {

// Filters a list of driver names down to those worth trying, keeping their order and joining them
// with commas. The environment is reached through a lookup passed in by the caller, and
// processEnvironment is the one that reads the real variables. An empty result means that no
// driver was left.
constexpr std::array<std::string_view, 3> kDriversWithoutPicture{"offscreen", "dummy", "evdev"};

bool isSet(const EnvironmentLookup& environment, std::string_view name) {
  const auto value = environment(name);
  return value && !value->empty();
}

// The same rules libwayland follows to find its socket.
bool waylandReachable(const EnvironmentLookup& environment) {
  if (isSet(environment, "WAYLAND_SOCKET")) return true;
  const auto display = environment("WAYLAND_DISPLAY");
  // An absolute path locates the socket by itself; a relative or missing name depends on the
  // runtime directory, so that variable decides the remaining cases.
  if (display && display->starts_with('/')) return true;
  return isSet(environment, "XDG_RUNTIME_DIR");
}

}  // namespace

std::string videoDriversToTry(std::span<const std::string_view> available,
                              const EnvironmentLookup& environment) {
  const bool wayland = waylandReachable(environment);
  std::string list;
  for (const std::string_view driver : available) {
    if (std::ranges::find(kDriversWithoutPicture, driver) != kDriversWithoutPicture.end()) {
      continue;
    }
    if (driver == "wayland" && !wayland) continue;
    // With x11, wayland and dummy available, the list is "x11,wayland" when XDG_RUNTIME_DIR is
    // set, and "x11" when none of the Wayland variables is.
    if (!list.empty()) list += ',';
    list += driver;
  }
  return list;
}

std::optional<std::string> processEnvironment(std::string_view name) {
  // getenv needs a terminating zero, which a string_view does not promise, hence the temporary
  // string.
  const char* value = std::getenv(std::string{name}.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string{value};
}

}  // namespace korva
