// The window's machine.
#include "platform/sdl/window_machine.h"

#include <utility>

namespace korva {
namespace {

// A window's waits keep its events going between looks at something else.
constexpr Duration kWindowSlice = std::chrono::milliseconds{2};

}  // namespace

WindowMachine::WindowMachine(ControllerKeys controllerKeys, bool fullScreen)
    : platform_(display.frame, std::move(controllerKeys), fullScreen) {}

std::optional<Duration> WindowMachine::serviceSlice() const {
  return kWindowSlice;
}

MachineFactory windowMachines(ControllerKeys controllerKeys, bool fullScreen) {
  return [controllerKeys = std::move(controllerKeys), fullScreen](Pace) {
    return std::make_unique<WindowMachine>(controllerKeys, fullScreen);
  };
}

}  // namespace korva
