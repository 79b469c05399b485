// How game controllers become key texts: one controller per seat, each typing its seat's keys.
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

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

// The ways a D-pad or stick can point, as the player sees them on the screen.
enum class ControllerDirection { Up, Right, Down, Left };
inline constexpr std::size_t kControllerDirections = 4;
inline constexpr int kControllerSeats = 4;

// The key text each seat's controller types for each direction: seat s steers as the keys of
// row s do, so a controller is just another pair of hands on the keyboard. The game fills it in.
using ControllerKeys = std::array<std::array<std::string, kControllerDirections>, kControllerSeats>;

class ControllerMapping {
 public:
  // The left stick must be pushed this far (of 32767) to steer, and steers on until it falls
  // back under kStickLeave, so a stick resting near the edge of the dead zone cannot chatter.
  static constexpr int kStickEnter = 32767 * 40 / 100;
  static constexpr int kStickLeave = 32767 * 30 / 100;

  ControllerMapping(ControllerDevices& devices, ControllerKeys keys);

  // The key texts one event puts in the type-ahead buffer, oldest first: none for events that
  // are not about a controller, or come from one without a seat. A controller arriving takes
  // the lowest free seat (none when all four are taken); one leaving frees its seat.
  std::vector<std::string> handle(const SDL_Event& event);

  // The seat a controller has, 1 to 4: the row of keys it types.
  std::optional<int> seatOf(SDL_JoystickID id) const;

 private:
  struct Seat {
    SDL_JoystickID id;
    int stickX = 0;
    int stickY = 0;
    // The way the stick points past the dead zone; nothing while it rests.
    std::optional<ControllerDirection> stickDirection;
  };

  void connect(int deviceIndex);
  void disconnect(SDL_JoystickID id);
  Seat* openSeat(SDL_JoystickID id);
  const std::string& keyFor(int seat, ControllerDirection direction) const;
  std::vector<std::string> buttonDown(const SDL_ControllerButtonEvent& button);
  std::vector<std::string> stickMoved(const SDL_ControllerAxisEvent& axis);

  ControllerDevices& devices_;
  ControllerKeys keys_;
  // Entry s - 1 is seat s's controller.
  std::array<std::optional<Seat>, kControllerSeats> seats_;
};

}  // namespace korva
