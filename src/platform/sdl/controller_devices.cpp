// Opening and closing game controllers.
#include "platform/sdl/controller_devices.h"

namespace korva {

SdlControllerDevices::SdlControllerDevices()
    : started_(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {}

SdlControllerDevices::~SdlControllerDevices() {
  for (const auto& [id, controller] : open_) SDL_GameControllerClose(controller);
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

std::optional<SDL_JoystickID> SdlControllerDevices::open(int deviceIndex) {
  if (!started_ || !SDL_IsGameController(deviceIndex)) return std::nullopt;
  SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
  if (controller == nullptr) return std::nullopt;
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
  // SDL counts opens of one controller; one is kept per controller, so one close lets it go.
  if (id < 0 || open_.contains(id)) {
    SDL_GameControllerClose(controller);
    if (id < 0) return std::nullopt;
    return id;
  }
  open_.emplace(id, controller);
  return id;
}

void SdlControllerDevices::close(SDL_JoystickID id) {
  const auto found = open_.find(id);
  if (found == open_.end()) return;
  SDL_GameControllerClose(found->second);
  open_.erase(found);
}

}  // namespace korva
