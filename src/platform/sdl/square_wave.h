// The tone output on the sound device: the device pulls blocks of samples from a tone renderer,
// which this guards with the device's lock. With no sound device, or one that fails, the game
// goes on silent; the timing of tones is kept by the clock either way.
#pragma once

#include <SDL.h>

#include <optional>

#include "platform/tone_generator.h"
#include "platform/tone_renderer.h"

namespace korva {

class SquareWaveOutput final : public ToneOutput {
 public:
  // Every sample scaled by `volume`, 0 (silent) to 1.
  explicit SquareWaveOutput(float volume = 1.0f);
  ~SquareWaveOutput() override;
  SquareWaveOutput(const SquareWaveOutput&) = delete;
  SquareWaveOutput& operator=(const SquareWaveOutput&) = delete;

  void startTone(int frequencyHz, Instant start, Duration length) override;

 private:
  static void SDLCALL fill(void* self, Uint8* stream, int bytes);

  SDL_AudioDeviceID device_ = 0;
  // Shared with the sound device's thread: used only with the device locked, or from its
  // callback, which SDL runs with the device locked.
  std::optional<ToneRenderer> renderer_;
};

}  // namespace korva
