// The tone queue as a stream of samples: tones laid out in sample time from the moments they were
// asked for, rendered a block at a time by whatever pulls the sound (a device callback, a
// browser's audio worklet, a test). Knows nothing of devices or threads; its owner locks.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "platform/clock.h"
#include "platform/tone_generator.h"

namespace korva {

class ToneRenderer final : public ToneOutput {
 public:
  // The wave's two levels, +kLevel and -kLevel: loud enough, well clear of clipping.
  static constexpr float kLevel = 0.2f;
  // How far past a block a new tone is placed, so that the request for the tone after it has
  // arrived (however late the game's thread wakes, within this) before that tone is needed.
  static constexpr Duration kSafetyMargin = std::chrono::microseconds{4000};
  // A tone asked for at most this long after the previous one's end follows it back to back,
  // unless the owner knows its thread is held up longer at times.
  static constexpr Duration kJoinWindow = std::chrono::microseconds{2000};
  // Tones waiting to sound, at most; only reached when nothing renders at all.
  static constexpr std::size_t kMostWaiting = 1024;

  // `blockSamples`: the most samples one render call is asked for. `joinWindow` must stay well
  // inside the lead, or a joining tone would be laid out over samples already rendered.
  ToneRenderer(int sampleRate, int blockSamples, Duration joinWindow = kJoinWindow);

  int sampleRate() const { return sampleRate_; }
  // Nothing laid out is still to sound: every tone asked for has been rendered to its end.
  bool idle() const { return waiting_.empty(); }
  // How long after its request a tone from silence starts sounding.
  Duration lead() const;
  // Samples laid out and not yet rendered, to the end of the last tone: what an owner that
  // renders ahead of need can take at once without rendering past it.
  std::int64_t samplesLaidOut() const { return std::max<std::int64_t>(lastEndSample_ - head_, 0); }

  // Lays the tone out in sample time: back to back after the previous tone when it was asked
  // for at (or just after) that one's end, otherwise `lead()` after `start`, and never over
  // a tone already laid out or samples already rendered. Pitches of 0 Hz or below, or at half
  // the sample rate and above, are rests: silent, but as long as asked.
  void startTone(int frequencyHz, Instant start, Duration length) override;

  // Every sample from now on scaled by `volume`, 0 (silent) to 1 (as made): the tones and their
  // timing stay as they are.
  void setVolume(float volume) { volume_ = std::clamp(volume, 0.0f, 1.0f); }
  float volume() const { return volume_; }

  // The next `out.size()` samples of the stream; `now` is the moment the first of them is taken
  // to sound, and ties the stream's sample time to the clock the tones are asked for on.
  void render(Instant now, std::span<float> out);

 private:
  struct Tone {
    std::int64_t start;   // sample time
    std::int64_t length;  // samples
    int frequencyHz;      // 0 for a rest
    float firstLevel = kLevel;
    bool begun = false;
    std::int64_t end() const { return start + length; }
  };

  // The sample that sounds at `moment`, on the most recent tie between the stream and the clock.
  std::int64_t sampleAt(Instant moment) const;
  float levelOf(const Tone& tone, std::int64_t sample) const;

  int sampleRate_;
  std::int64_t leadSamples_;
  Duration joinWindow_;
  // The next sample to render.
  std::int64_t head_ = 0;
  // The clock moment that `anchorSample_` sounds at, from the latest render.
  std::optional<Instant> anchorTime_;
  std::int64_t anchorSample_ = 0;
  std::deque<Tone> waiting_;
  // The end of the last tone laid out, on the clock and in sample time.
  std::optional<Instant> lastEndTime_;
  std::int64_t lastEndSample_ = 0;
  // The last sample rendered (before the volume), so that each tone starts with a fresh half
  // period.
  float lastLevel_ = 0.0f;
  float volume_ = 1.0f;
};

}  // namespace korva
