// The one-after-another rule of the tone generator.
#include "platform/tone_generator.h"

#include <cmath>

namespace korva {

// Keeps tones from overlapping: a call made while the previous tone still sounds sleeps until its
// end, then starts the new one and returns without waiting for it to finish.
QueuedToneGenerator::QueuedToneGenerator(Clock& clock, ToneOutput& output)
    : clock_(clock), output_(output) {}

void QueuedToneGenerator::playTone(int frequencyHz, double ticks) {
  Instant start = clock_.now();
  if (start < soundingUntil_) {
    clock_.sleepUntil(soundingUntil_);
    // Taking the planned end rather than the time of waking keeps a late wake from adding a gap to
    // the schedule.
    start = soundingUntil_;
  }
  const double seconds = ticks > 0 ? ticks / kTicksPerSecond : 0.0;
  const auto length = Duration{static_cast<Duration::rep>(std::llround(seconds * 1e9))};
  soundingUntil_ = start + length;
  output_.startTone(frequencyHz, start, length);
}

}  // namespace korva
