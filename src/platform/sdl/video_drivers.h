// Which of SDL's video drivers the game tries when the player names none.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korva {

// An environment variable's value, or nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The drivers that can show a picture, in SDL's own order, as SDL's comma-separated list.
// Drivers that show nothing (offscreen, dummy, evdev) count only when asked for by name, or the
// game would wait unseen for a key. Wayland is left out when the environment gives no way to
// reach a Wayland display: its library would print a complaint of its own before the game's
// no-display message, which must be the only line a player sees.
std::string videoDriversToTry(std::span<const std::string_view> available,
                              const EnvironmentLookup& environment);

// What the process's own environment says.
std::optional<std::string> processEnvironment(std::string_view name);

}  // namespace korva
