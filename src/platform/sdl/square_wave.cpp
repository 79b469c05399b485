// The sound device and its callback.
#include "platform/sdl/square_wave.h"

#include <span>

#include "platform/sdl/steady_now.h"

namespace korva {
namespace {

constexpr int kWantedSampleRate = 48000;
// 10 ms: short enough for a tone to start soon after it is asked for, long enough for the device
// to be fed steadily. A whole number of milliseconds also keeps SDL's file-writing driver, which
// waits whole milliseconds per block, at the true rate, so captures of the sound are faithful.
constexpr Uint16 kBlockSamples = 480;

}  // namespace

SquareWaveOutput::SquareWaveOutput(float volume) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec wanted{};
  wanted.freq = kWantedSampleRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 1;
  wanted.samples = kBlockSamples;
  wanted.callback = &SquareWaveOutput::fill;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  // The callback cannot run before the device is unpaused, so no lock is needed yet.
  renderer_.emplace(obtained.freq, obtained.samples);
  renderer_->setVolume(volume);
  SDL_PauseAudioDevice(device_, 0);
}

SquareWaveOutput::~SquareWaveOutput() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SquareWaveOutput::startTone(int frequencyHz, Instant start, Duration length) {
  if (device_ == 0) return;
  SDL_LockAudioDevice(device_);
  renderer_->startTone(frequencyHz, start, length);
  SDL_UnlockAudioDevice(device_);
}

void SDLCALL SquareWaveOutput::fill(void* self, Uint8* stream, int bytes) {
  auto& output = *static_cast<SquareWaveOutput*>(self);
  const std::span samples{reinterpret_cast<float*>(stream),
                          static_cast<std::size_t>(bytes) / sizeof(float)};
  output.renderer_->render(steadyNow(), samples);
}

}  // namespace korva
