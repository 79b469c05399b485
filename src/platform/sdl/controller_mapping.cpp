// Controller events to key texts, and which controller has which seat.
#include "platform/sdl/controller_mapping.h"

#include <cstdlib>

#include <utility>

#include "platform/keyboard.h"

namespace korva {
namespace {

std::optional<ControllerDirection> dpadDirection(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return ControllerDirection::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return ControllerDirection::Right;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return ControllerDirection::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return ControllerDirection::Left;
    default:
      return std::nullopt;
  }
}

// How far the stick is pushed toward a direction; negative when pushed away from it. The stick's
// y axis grows downward, as the screen's does.
int pushToward(ControllerDirection direction, int x, int y) {
  switch (direction) {
    case ControllerDirection::Up:
      return -y;
    case ControllerDirection::Right:
      return x;
    case ControllerDirection::Down:
      return y;
    default:
      return -x;
  }
}

// The dominant axis decides; a stick pushed along neither more than the other counts as vertical.
ControllerDirection strongestDirection(int x, int y) {
  if (std::abs(x) > std::abs(y))
    return x > 0 ? ControllerDirection::Right : ControllerDirection::Left;
  return y < 0 ? ControllerDirection::Up : ControllerDirection::Down;
}

// Where the stick points now, given where it pointed. Another direction takes over only once it
// leads by the width of the hysteresis band, so a stick held on a diagonal keeps one direction.
std::optional<ControllerDirection> stickDirection(std::optional<ControllerDirection> held, int x,
                                                  int y) {
  constexpr int kLead = ControllerMapping::kStickEnter - ControllerMapping::kStickLeave;
  const ControllerDirection strongest = strongestDirection(x, y);
  const int strongestPush = pushToward(strongest, x, y);
  if (!held) {
    if (strongestPush >= ControllerMapping::kStickEnter) return strongest;
    return std::nullopt;
  }
  const int heldPush = pushToward(*held, x, y);
  if (strongest != *held && strongestPush >= ControllerMapping::kStickEnter &&
      strongestPush >= heldPush + kLead) {
    return strongest;
  }
  if (heldPush < ControllerMapping::kStickLeave) return std::nullopt;
  return held;
}

}  // namespace

ControllerMapping::ControllerMapping(ControllerDevices& devices, ControllerKeys keys)
    : devices_(devices), keys_(std::move(keys)) {}

std::optional<int> ControllerMapping::seatOf(SDL_JoystickID id) const {
  for (int seat = 1; seat <= kControllerSeats; ++seat) {
    const auto& entry = seats_[static_cast<std::size_t>(seat - 1)];
    if (entry && entry->id == id) return seat;
  }
  return std::nullopt;
}

ControllerMapping::Seat* ControllerMapping::openSeat(SDL_JoystickID id) {
  const auto seat = seatOf(id);
  if (!seat) return nullptr;
  return &*seats_[static_cast<std::size_t>(*seat - 1)];
}

const std::string& ControllerMapping::keyFor(int seat, ControllerDirection direction) const {
  return keys_[static_cast<std::size_t>(seat - 1)][static_cast<std::size_t>(direction)];
}

void ControllerMapping::connect(int deviceIndex) {
  auto freeSeat = seats_.begin();
  while (freeSeat != seats_.end() && freeSeat->has_value()) ++freeSeat;
  // A fifth controller is left closed; plugged in again once a seat is free, it takes that one.
  if (freeSeat == seats_.end()) return;
  const auto id = devices_.open(deviceIndex);
  // The window system may announce a controller twice; it keeps the seat it has.
  if (!id || seatOf(*id)) return;
  freeSeat->emplace(Seat{.id = *id, .stickDirection = std::nullopt});
}

void ControllerMapping::disconnect(SDL_JoystickID id) {
  const auto seat = seatOf(id);
  if (!seat) return;
  seats_[static_cast<std::size_t>(*seat - 1)].reset();
  devices_.close(id);
}

std::vector<std::string> ControllerMapping::buttonDown(const SDL_ControllerButtonEvent& button) {
  const auto seat = seatOf(button.which);
  if (!seat) return {};
  if (const auto direction = dpadDirection(button.button)) return {keyFor(*seat, *direction)};
  if (button.button == SDL_CONTROLLER_BUTTON_BACK) return {keys::kEscape};
  // Every other button is "any key" for the waits: Enter, which steers nothing.
  return {keys::kEnter};
}

std::vector<std::string> ControllerMapping::stickMoved(const SDL_ControllerAxisEvent& axis) {
  Seat* seat = openSeat(axis.which);
  if (seat == nullptr) return {};
  if (axis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
    seat->stickX = axis.value;
  } else if (axis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
    seat->stickY = axis.value;
  } else {
    return {};
  }
  const auto before = seat->stickDirection;
  seat->stickDirection = stickDirection(before, seat->stickX, seat->stickY);
  // One key per new direction: held one way, the stick types nothing more.
  if (!seat->stickDirection || seat->stickDirection == before) return {};
  return {keyFor(*seatOf(axis.which), *seat->stickDirection)};
}

std::vector<std::string> ControllerMapping::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      connect(event.cdevice.which);
      return {};
    case SDL_CONTROLLERDEVICEREMOVED:
      disconnect(event.cdevice.which);
      return {};
    case SDL_CONTROLLERBUTTONDOWN:
      return buttonDown(event.cbutton);
    case SDL_CONTROLLERAXISMOTION:
      return stickMoved(event.caxis);
    default:
      return {};
  }
}

}  // namespace korva
