// Controller events to key texts, and which controller steers which rider.
#include "platform/sdl/controller_mapping.h"

#include <cstdlib>

#include "platform/keyboard.h"
#include "round/round.h"

namespace korva {
namespace {

// What a rider's own key for this heading types, so a controller is just another keyboard.
std::string steeringKeyText(int rider, Heading heading) {
  for (const SteeringKey& key : SteeringKeyTable) {
    if (key.rider == rider && key.heading == heading) return std::string{key.text};
  }
  return {};
}

std::optional<Heading> dpadHeading(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return kHeadingUp;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return kHeadingRight;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return kHeadingDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return kHeadingLeft;
    default:
      return std::nullopt;
  }
}

// How far the stick is pushed toward a heading; negative when pushed away from it. The stick's
// y axis grows downward, as the screen's does.
int pushToward(Heading heading, int x, int y) {
  switch (heading) {
    case kHeadingUp:
      return -y;
    case kHeadingRight:
      return x;
    case kHeadingDown:
      return y;
    default:
      return -x;
  }
}

// The dominant axis decides; a stick pushed along neither more than the other counts as vertical.
Heading strongestHeading(int x, int y) {
  if (std::abs(x) > std::abs(y)) return x > 0 ? kHeadingRight : kHeadingLeft;
  return y < 0 ? kHeadingUp : kHeadingDown;
}

// Where the stick points now, given where it pointed. Another heading takes over only once it
// leads by the width of the hysteresis band, so a stick held on a diagonal keeps one heading.
std::optional<Heading> stickHeading(std::optional<Heading> held, int x, int y) {
  constexpr int kLead = ControllerMapping::kStickEnter - ControllerMapping::kStickLeave;
  const Heading strongest = strongestHeading(x, y);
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

ControllerMapping::ControllerMapping(ControllerDevices& devices) : devices_(devices) {}

std::optional<int> ControllerMapping::riderOf(SDL_JoystickID id) const {
  for (int rider = 1; rider <= kRiders; ++rider) {
    const auto& seat = seats_[static_cast<std::size_t>(rider - 1)];
    if (seat && seat->id == id) return rider;
  }
  return std::nullopt;
}

ControllerMapping::Seat* ControllerMapping::seatOf(SDL_JoystickID id) {
  const auto rider = riderOf(id);
  if (!rider) return nullptr;
  return &*seats_[static_cast<std::size_t>(*rider - 1)];
}

void ControllerMapping::connect(int deviceIndex) {
  auto freeSeat = seats_.begin();
  while (freeSeat != seats_.end() && freeSeat->has_value()) ++freeSeat;
  // A fifth controller is left closed; plugged in again once a rider is free, it takes that one.
  if (freeSeat == seats_.end()) return;
  const auto id = devices_.open(deviceIndex);
  // The window system may announce a controller twice; it keeps the rider it has.
  if (!id || riderOf(*id)) return;
  freeSeat->emplace(Seat{.id = *id, .stickHeading = std::nullopt});
}

void ControllerMapping::disconnect(SDL_JoystickID id) {
  const auto rider = riderOf(id);
  if (!rider) return;
  seats_[static_cast<std::size_t>(*rider - 1)].reset();
  devices_.close(id);
}

std::vector<std::string> ControllerMapping::buttonDown(const SDL_ControllerButtonEvent& button) {
  const auto rider = riderOf(button.which);
  if (!rider) return {};
  if (const auto heading = dpadHeading(button.button)) {
    return {steeringKeyText(*rider, *heading)};
  }
  if (button.button == SDL_CONTROLLER_BUTTON_BACK) return {keys::kEscape};
  // Every other button is "any key" for the waits, and a key no rider steers with.
  return {keys::kEnter};
}

std::vector<std::string> ControllerMapping::stickMoved(const SDL_ControllerAxisEvent& axis) {
  Seat* seat = seatOf(axis.which);
  if (seat == nullptr) return {};
  if (axis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
    seat->stickX = axis.value;
  } else if (axis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
    seat->stickY = axis.value;
  } else {
    return {};
  }
  const auto before = seat->stickHeading;
  seat->stickHeading = stickHeading(before, seat->stickX, seat->stickY);
  // One key per new heading: held in one heading, the stick types nothing more.
  if (!seat->stickHeading || seat->stickHeading == before) return {};
  return {steeringKeyText(*riderOf(axis.which), *seat->stickHeading)};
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
