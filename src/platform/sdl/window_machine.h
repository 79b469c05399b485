// The machine in an SDL window: the window and its picture, the keyboard and game controllers,
// the clock that keeps the window alive while it sleeps, and the sound device.
#pragma once

#include <memory>

#include "platform/chosen_keys.h"
#include "platform/machine.h"
#include "platform/sdl/controller_mapping.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/stop_signals.h"

namespace korva {

// How a window opens: full screen or not; the keys a player chose, turned into the game's as the
// translation stands at each key (none: keys as they type); the sound's volume, 0 to 1.
struct WindowOptions {
  bool fullScreen = true;
  const KeyTranslation* keys = nullptr;
  float volume = 1.0f;
};

class WindowMachine final : public Machine {
 public:
  // Opens the window showing `screen` and the sound as `options` say; game controllers type
  // `controllerKeys`. A stop signal, when `signals` watches for them, ends the session as the
  // window's close does. Throws std::runtime_error when there is no display.
  WindowMachine(Display& screen, ControllerKeys controllerKeys, const WindowOptions& options,
                StopSignals* signals = nullptr);

  Keyboard& keyboard() override { return platform_; }
  Clock& clock() override { return platform_; }
  Presentation& presentation() override { return platform_; }
  ToneGenerator& tones() override { return tones_; }
  ToneOutput* sound() override { return &platform_; }
  bool attended() const override { return true; }
  std::optional<Duration> serviceSlice() const override;
  // Back to the desktop's own picture; the destructor then leaves full screen and closes the
  // window and the sound.
  void leave() override { screen_.setMode(DisplayMode::StartUp); }

 private:
  Display& screen_;
  SdlPlatform platform_;
  QueuedToneGenerator tones_{platform_, platform_};
  // After the platform, so that it is gone before the window.
  std::optional<StopSignalWake> signalWake_;
};

// Every machine it opens is a window (at any pace: a window keeps real time), closed by a stop
// signal when `signals` watches for them.
MachineFactory windowMachines(ControllerKeys controllerKeys, const WindowOptions& options,
                              StopSignals* signals = nullptr);

}  // namespace korva
