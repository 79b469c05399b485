// The game controllers SDL has open, by instance id; with no controller support the game plays
// from the keyboard alone.
#pragma once

#include <SDL.h>

#include <map>
#include <optional>

#include "platform/sdl/controller_mapping.h"

namespace korva {

class SdlControllerDevices final : public ControllerDevices {
 public:
  // Starts SDL's controller support, which then announces every controller already plugged in.
  SdlControllerDevices();
  ~SdlControllerDevices() override;
  SdlControllerDevices(const SdlControllerDevices&) = delete;
  SdlControllerDevices& operator=(const SdlControllerDevices&) = delete;

  std::optional<SDL_JoystickID> open(int deviceIndex) override;
  void close(SDL_JoystickID id) override;

 private:
  bool started_ = false;
  std::map<SDL_JoystickID, SDL_GameController*> open_;
};

}  // namespace korva
