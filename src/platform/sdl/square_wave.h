// The tone output: a square wave on the sound device, as a PC speaker makes it. With no sound
// device it stays silent; the timing of tones is kept by the clock either way.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/tone_generator.h"

namespace korva {

class SquareWaveOutput final : public ToneOutput {
 public:
  SquareWaveOutput();
  ~SquareWaveOutput() override;
  SquareWaveOutput(const SquareWaveOutput&) = delete;
  SquareWaveOutput& operator=(const SquareWaveOutput&) = delete;

  // A new tone replaces whatever still sounds.
  void startTone(int frequencyHz, Duration length) override;
  bool hasDevice() const { return device_ != 0; }

 private:
  static void SDLCALL fill(void* self, Uint8* stream, int bytes);

  SDL_AudioDeviceID device_ = 0;
  int sampleRate_ = 0;
  // Shared with the sound device's thread and changed only with the device locked.
  double cyclesPerSample_ = 0;
  double phase_ = 0;
  std::int64_t samplesLeft_ = 0;
};

}  // namespace korva
