// The game's platform on SDL: the window, the keyboard and game controllers, the clock and the
// sound, in one object that main hands to the game as its Keyboard, Clock, ToneOutput and
// Presentation.
#pragma once

#include <string>

#include "platform/chosen_keys.h"
#include "platform/clock.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "platform/presentation.h"
#include "platform/sdl/controller_devices.h"
#include "platform/sdl/event_pump.h"
#include "platform/sdl/presenter.h"
#include "platform/sdl/square_wave.h"
#include "platform/sdl/steady_now.h"
#include "platform/sdl/window_system_loss.h"
#include "platform/sdl/window_system_wait.h"
#include "platform/tone_generator.h"

namespace korva {

// SDL itself, started first and shut down last.
class SdlLibrary {
 public:
  // Throws std::runtime_error when there is no display to open a window on.
  SdlLibrary();
  ~SdlLibrary();
  SdlLibrary(const SdlLibrary&) = delete;
  SdlLibrary& operator=(const SdlLibrary&) = delete;
};

// SDL's own event queue, with the waits for a deadline made on the connection of `window`'s
// window system where SDL would wake before the deadline and sleep again (with no window, as
// SDL waits).
// A window system that goes away under the game ends it as a stop, status 1.
class SdlEventSource final : public EventSource {
 public:
  explicit SdlEventSource(SDL_Window* window = nullptr) : windowSystem_(window), loss_(window) {}
  bool poll(SDL_Event& event) override;
  bool wait(SDL_Event& event, std::optional<Instant> deadline) override;

 private:
  WindowSystemWait windowSystem_;
  WindowSystemLoss loss_;
};

class SdlPlatform final : public Keyboard, public Clock, public ToneOutput, public Presentation {
 public:
  // Opens the window, full screen or not (showing `picture` from then on), and the sound
  // device, its samples scaled by `volume` (0 to 1); game controllers type `controllerKeys`, and
  // the keys a player chose become the game's by `keys` (when given: it may change meanwhile).
  SdlPlatform(const Framebuffer& picture, ControllerKeys controllerKeys, bool fullScreen = true,
              const KeyTranslation* keys = nullptr, float volume = 1.0f);

  std::string pollKey() override { return pump_.pollKey(); }
  void waitKey() override { pump_.waitKey(); }
  void waitForTypedKey() override { pump_.waitForTypedKey(); }
  void discardTypedKeys() override { pump_.discardTypedKeys(); }

  Instant now() override { return steadyNow(); }
  // Keeps the window alive and its picture fresh while it sleeps.
  void sleepUntil(Instant deadline) override { pump_.sleepUntil(deadline); }

  void startTone(int frequencyHz, Instant start, Duration length) override {
    sound_.startTone(frequencyHz, start, length);
  }

  // Keeps taking events meanwhile, so a key or a quit request is not held up.
  void waitUntilShown() override { pump_.waitUntilShown(); }
  void showNotes(const std::vector<NoteLine>& notes) override { presenter_.showNotes(notes); }
  void showMeter(const std::vector<NoteLine>& lines) override { presenter_.showMeter(lines); }

  // Asks the window's waits to end the program as the window's close does; from any thread,
  // such as the one that watches for signals.
  static void requestQuit();

 private:
  SdlLibrary library_;
  Presenter presenter_;
  SquareWaveOutput sound_;
  SdlEventSource events_;
  SdlControllerDevices controllers_;
  EventPump pump_;
};

}  // namespace korva
