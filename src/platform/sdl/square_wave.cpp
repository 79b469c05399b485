// The square wave.
#include "platform/sdl/square_wave.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace korva {
namespace {

constexpr int kWantedSampleRate = 48000;
constexpr Uint16 kBufferSamples = 512;  // about 11 ms: short tones start and stop on time
constexpr float kLevel = 0.2f;          // loud enough, well clear of clipping

}  // namespace

SquareWaveOutput::SquareWaveOutput() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec wanted{};
  wanted.freq = kWantedSampleRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 1;
  wanted.samples = kBufferSamples;
  wanted.callback = &SquareWaveOutput::fill;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  sampleRate_ = obtained.freq;
  SDL_PauseAudioDevice(device_, 0);
}

SquareWaveOutput::~SquareWaveOutput() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SquareWaveOutput::startTone(int frequencyHz, Duration length) {
  if (device_ == 0) return;
  const double seconds = std::chrono::duration<double>(length).count();
  SDL_LockAudioDevice(device_);
  // Pitches the sound device cannot carry (none, or above half its sample rate) stay silent.
  const bool audible = frequencyHz > 0 && frequencyHz < sampleRate_ / 2;
  cyclesPerSample_ = audible ? frequencyHz / static_cast<double>(sampleRate_) : 0.0;
  samplesLeft_ = std::max<std::int64_t>(0, std::llround(seconds * sampleRate_));
  SDL_UnlockAudioDevice(device_);
}

void SDLCALL SquareWaveOutput::fill(void* self, Uint8* stream, int bytes) {
  auto& output = *static_cast<SquareWaveOutput*>(self);
  const std::span samples{reinterpret_cast<float*>(stream),
                          static_cast<std::size_t>(bytes) / sizeof(float)};
  for (float& sample : samples) {
    if (output.samplesLeft_ <= 0) {
      sample = 0.0f;
      continue;
    }
    --output.samplesLeft_;
    sample = output.cyclesPerSample_ == 0.0 ? 0.0f : output.phase_ < 0.5 ? kLevel : -kLevel;
    output.phase_ += output.cyclesPerSample_;
    if (output.phase_ >= 1.0) output.phase_ -= 1.0;
  }
}

}  // namespace korva
