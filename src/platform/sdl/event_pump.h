// The waits of the keyboard and the clock, fed by window events: keys and game controllers go
// into the type-ahead buffer, a quit request stops the program, and the window is refreshed
// whenever it waits.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/chosen_keys.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/sdl/controller_mapping.h"

namespace korva {

// Where the events come from: the window system in the game, a script in tests.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // An event already waiting, without waiting for one.
  virtual bool poll(SDL_Event& event) = 0;
  // Waits for an event until the deadline (with none, as long as it takes); false when the
  // deadline came first.
  virtual bool wait(SDL_Event& event, std::optional<Instant> deadline) = 0;
};

// What the waits ask of the window.
class Screen {
 public:
  virtual ~Screen() = default;
  // Shows the picture if it has changed (or the window lost it) and its refresh slot has come.
  virtual void refresh() = 0;
  // When refresh will next have work (a picture to show, a switch to make); nothing while the
  // window is up to date.
  virtual std::optional<Instant> nextRefresh() const = 0;
  // True while the window shows the picture as it stands now.
  virtual bool showsLatestPicture() const = 0;
  // How long the next refresh is expected to take (what the last one of its kind took).
  virtual Duration refreshCost() const = 0;
  // The window lost its picture (uncovered, resized, device lost): show it again.
  virtual void redraw() = 0;
  virtual void toggleFullScreen() = 0;
  // Shows the meter's lines over the picture, or no longer.
  virtual void toggleMeter() {}
};

class EventPump {
 public:
  // How long a wait that ends at a key lets that key's typed character arrive: the window
  // system reports the key going down first and the character it types just after.
  static constexpr Duration kTextGrace = std::chrono::milliseconds{50};

  // Only clock.now() is used: the pump is what the real clock sleeps with. Controllers are
  // opened through `controllers` as they arrive and type `controllerKeys`.
  // Keys a player chose are turned into the game's by `translation` as it stands at each event,
  // when given (it may change between events); the controllers' keys are the game's already.
  EventPump(EventSource& source, Screen& screen, Clock& clock, ControllerDevices& controllers,
            ControllerKeys controllerKeys, const KeyTranslation* translation = nullptr);

  std::string pollKey();
  void waitKey();
  void waitForTypedKey();
  void discardTypedKeys();
  void sleepUntil(Instant deadline);
  // Returns once the window shows the picture as it stands at the call, taking events meanwhile.
  void waitUntilShown();

  // One event's effect. A quit request or the window's close button throws ProgramExit.
  void handle(const SDL_Event& event);

 private:
  void takeWaitingEvents(std::optional<Instant> deadline = std::nullopt);
  void waitForEvent(std::optional<Instant> deadline);
  void refreshBefore(std::optional<Instant> deadline);

  EventSource& source_;
  Screen& screen_;
  Clock& clock_;
  KeyQueue queue_;
  ControllerMapping controllers_;
  const KeyTranslation* translation_;
  // Keys gone down so far (controller presses and stick pushes included), repeats not counted:
  // what waitKey watches.
  std::uint64_t keyPresses_ = 0;
  // The last key to go down types a character that has not arrived yet.
  bool textAwaited_ = false;
  // An Alt key is down and nothing else has gone down since: if it comes up so, it was a key
  // press of its own; if Enter goes down first, it was half of Alt+Enter.
  bool altAlone_ = false;
};

}  // namespace korva
