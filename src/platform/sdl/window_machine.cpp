// The window's machine.
#include "platform/sdl/window_machine.h"

#include <utility>

namespace korva {
namespace {

// A window's waits keep its events going between looks at something else.
constexpr Duration kWindowSlice = std::chrono::milliseconds{2};

}  // namespace

WindowMachine::WindowMachine(Display& screen, ControllerKeys controllerKeys,
                             const WindowOptions& options, StopSignals* signals)
    : screen_(screen),
      platform_(screen.frame, std::move(controllerKeys), options.fullScreen, options.keys,
                options.volume) {
  if (signals != nullptr) signalWake_.emplace(*signals, &SdlPlatform::requestQuit);
}

std::optional<Duration> WindowMachine::serviceSlice() const {
  return kWindowSlice;
}

MachineFactory windowMachines(ControllerKeys controllerKeys, const WindowOptions& options,
                              StopSignals* signals) {
  return [controllerKeys = std::move(controllerKeys), options, signals](Pace, Display& screen) {
    return std::make_unique<WindowMachine>(screen, controllerKeys, options, signals);
  };
}

}  // namespace korva
