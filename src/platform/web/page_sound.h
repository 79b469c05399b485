// The page's sound: the tone queue's own samples (the desktop's renderer), either pulled a block
// at a time by a node on the page's own thread, or handed over ahead of need to an audio worklet
// that plays them on the browser's audio thread. Browsers let a page sound only after a player's
// gesture, so there is no sound until the page says it may; tones asked for before then, or
// after the page's audio stopped, are silent, and their timing is kept by the clock all the same.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "platform/tone_generator.h"
#include "platform/tone_renderer.h"

namespace korva {

class PageSound final : public ToneOutput {
 public:
  // The page made (or got back) its audio at `now`, to run at `sampleRate`, asking for
  // `blockSamples` at a time: a new stream. Its first block may come a while later (a browser
  // starts its audio asynchronously); tones asked for in between are laid out from `now`.
  // `blockSamples` 0: the audio asks for nothing, it plays what `handOver` gives it.
  void start(Instant now, int sampleRate, int blockSamples);
  // The page's audio stopped (suspended, closed): whatever was laid out is dropped.
  void stop();
  bool running() const { return renderer_.has_value(); }
  // Silent with nothing laid out for a second, the stream rests: the page may stop pulling
  // blocks, and an idle tab costs nothing for its silence. The next tone starts a fresh stream,
  // laid out from its first block, and the page must pull again.
  // Handed over, the stream rests whenever all it has laid out was handed over: the page hands
  // over again at the next tone.
  bool resting() const;

  void startTone(int frequencyHz, Instant start, Duration length) override;
  // The next `samples` samples, made at `now`: Web Audio plays each block a fixed latency
  // after it is made, the same for every tone. Silence while the sound is not running.
  std::span<const float> render(Instant now, int samples);

  // For an audio that plays what it is handed (`start` with no block size), on a thread of its
  // own that takes its samples in bursts: everything laid out and not yet handed over, for the
  // audio's frames from `handedFrom()` on. `frame` is the audio's count of frames made, read
  // at `now`; the audio plays the samples at those frames, or at once when it is already past
  // them. Empty when there is nothing new (or no such audio). `askedAt`: when the game asked
  // for the latest tone (now, unless the page waited for its audio to run).
  std::span<const float> handOver(Instant now, Instant askedAt, double frame);
  std::int64_t handedFrom() const { return handedFrom_; }
  // What the last hand-over gave.
  std::span<const float> handedOver() const {
    return handsOver_ ? block_ : std::span<const float>{};
  }
  // How long after its request a tone from silence is laid out: longer on a page whose thread
  // has lately been held up.
  Duration handOverLead() const;

 private:
  // The audio's frame made at `moment`, on the tie with the clock.
  double frameAt(Instant moment) const;
  Instant momentOfFrame(double frame) const;
  // Takes in one reading of the audio's frame count.
  void tie(Instant now, double frame);
  // Takes in how late the game asked for its latest tone, if it followed another.
  void noteLateness(Instant now, Instant askedAt);
  // A fresh handed-over stream whose sample 0 is made at `moment`.
  void restartHandOver(Instant moment);
  // Whatever was handed over has long been played out by `moment`: the audio may have been
  // suspended since.
  bool handedOverPlayedOutBy(Instant moment) const;
  // What would have sounded between the start and the first block, had the audio run at once.
  void skipToFirstBlock(Instant now);
  // The moment the next block is taken to be made, on a steady tie between the stream and the
  // clock rather than the callback's own irregular moment.
  Instant steadyMoment(Instant now);

  // A fresh stream: its sample 0 is the first block made.
  void restart();

  std::optional<ToneRenderer> renderer_;
  int sampleRate_ = 0;
  int blockSamples_ = 0;
  bool resting_ = false;
  // Samples made in a row with nothing laid out.
  std::int64_t idleSamples_ = 0;
  // The moment the stream started, until its first block has been made.
  std::optional<Instant> awaitingFirstBlock_;
  // Samples made since the stream started, and the earliest any block of them was made
  // (relative to its place in the stream), creeping later slowly.
  std::int64_t made_ = 0;
  std::optional<Instant> earliestStart_;
  std::vector<float> block_;

  // Handing over: no blocks asked for, the samples given ahead on the audio's own frame count.
  bool handsOver_ = false;
  // The tie between the clock and the audio's frames: the largest frame count read, less the
  // clock's seconds at the rate, creeping smaller slowly (the audio's clock may run slow).
  // Readings come between the audio's bursts, so the largest is read just after one: the
  // frames made by each moment, at most.
  std::optional<double> frameOffset_;
  Instant tiedAt_{};
  // The stream's sample 0 as the audio's frame, once the stream's first samples were handed
  // over; until then, the moment the stream started.
  std::optional<std::int64_t> originFrame_;
  Instant restartedAt_{};
  // The end of the last tone asked for, on the clock, and its start.
  Instant tonesEnd_{};
  Instant lastToneStart_{};
  // How late the game has lately asked for a tone that follows another, fading since
  // `heldUpAt_`.
  Duration heldUp_{};
  Instant heldUpAt_{};
  // Added to the lead of the first stretch of sound after the audio started.
  Duration startingAhead_{};
  // The frame after the last one handed over.
  std::int64_t handedFrom_ = 0;
  std::int64_t handedUntil_ = 0;
};

}  // namespace korva
