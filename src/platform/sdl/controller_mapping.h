// How game controllers become key texts: one controller per rider, steering with its rider's keys.
#pragma once

#include <SDL.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "session/game_state.h"

namespace korva {

// Opening and closing controllers: SDL in the game, a stand-in in tests.
class ControllerDevices {
 public:
  virtual ~ControllerDevices() = default;
  // Opens the controller at this device index and gives its instance id (one id per
  // controller, however often it is opened), or nothing when it cannot be used.
  virtual std::optional<SDL_JoystickID> open(int deviceIndex) = 0;
  virtual void close(SDL_JoystickID id) = 0;
};

class ControllerMapping {
 public:
  static constexpr int kRiders = 4;
  // The left stick must be pushed this far (of 32767) to steer, and steers on until it falls
  // back under kStickLeave, so a stick resting near the edge of the dead zone cannot chatter.
  static constexpr int kStickEnter = 32767 * 40 / 100;
  static constexpr int kStickLeave = 32767 * 30 / 100;

  explicit ControllerMapping(ControllerDevices& devices);

  // The key texts one event puts in the type-ahead buffer, oldest first: none for events that
  // are not about a controller, or come from one without a rider. A controller arriving takes
  // the lowest free rider (none when all four are taken); one leaving frees its rider.
  std::vector<std::string> handle(const SDL_Event& event);

  // The rider a controller steers, 1 to 4.
  std::optional<int> riderOf(SDL_JoystickID id) const;

 private:
  struct Seat {
    SDL_JoystickID id;
    int stickX = 0;
    int stickY = 0;
    // The way the stick points past the dead zone; nothing while it rests.
    std::optional<Heading> stickHeading;
  };

  void connect(int deviceIndex);
  void disconnect(SDL_JoystickID id);
  Seat* seatOf(SDL_JoystickID id);
  std::vector<std::string> buttonDown(const SDL_ControllerButtonEvent& button);
  std::vector<std::string> stickMoved(const SDL_ControllerAxisEvent& axis);

  ControllerDevices& devices_;
  // Seat r - 1 is rider r's controller.
  std::array<std::optional<Seat>, kRiders> seats_;
};

}  // namespace korva
