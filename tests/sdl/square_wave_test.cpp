// The tone output on SDL without a sound device: silent, and the tone queue keeps exactly the
// timing it keeps with sound.
#include "platform/sdl/square_wave.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/headless/virtual_clock.h"
#include "platform/tone_generator.h"
#include "platform/tone_renderer.h"

namespace korva {
namespace {

Duration playSweep(ToneOutput& output) {
  VirtualClock clock;
  QueuedToneGenerator tones{clock, output};
  for (int level = 0; level <= 32; ++level) tones.playTone(40 + 40 * level, 0.1);
  tones.playTone(0, 0);  // waits for the last tone to end
  return clock.now() - Instant{};
}

TEST(SquareWaveOutput, WithNoSoundDeviceTheGameGoesOnSilentOnTheSameTiming) {
  // A driver that does not exist: the device cannot be opened, as on a machine without sound.
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "no-such-driver", 1), 0);
  SquareWaveOutput silent;
  ToneRenderer heard{48000, 480};
  EXPECT_EQ(playSweep(silent), playSweep(heard));
  EXPECT_EQ(playSweep(silent), Duration{33 * 5'494'505});
}

}  // namespace
}  // namespace korva
