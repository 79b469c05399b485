// Tones played in the background, one after another, as on a PC speaker.
#pragma once

#include "platform/clock.h"

namespace korva {

// Clock ticks of the PC timer: durations are counted in 1/18.2 s.
inline constexpr double kTicksPerSecond = 18.2;

class ToneGenerator {
 public:
  virtual ~ToneGenerator() = default;
  // Returns at once while the tone sounds; a request made while the previous tone still
  // sounds first waits for its end.
  virtual void playTone(int frequencyHz, double ticks) = 0;
};

// Where sound actually comes out: a square wave of that pitch for that long, meant to begin at
// `start` on the game's clock (now, or a moment ago when it follows a tone that just ended).
class ToneOutput {
 public:
  virtual ~ToneOutput() = default;
  virtual void startTone(int frequencyHz, Instant start, Duration length) = 0;
};

// The queueing rule on top of an output: the wait for the previous tone is done on the clock,
// so timing stays the same with no sound device at all. A tone that waited starts exactly when
// the previous one ends, however late the wait returns, so tones in a row never drift apart.
class QueuedToneGenerator final : public ToneGenerator {
 public:
  QueuedToneGenerator(Clock& clock, ToneOutput& output);
  void playTone(int frequencyHz, double ticks) override;

 private:
  Clock& clock_;
  ToneOutput& output_;
  Instant soundingUntil_{};
};

}  // namespace korva
