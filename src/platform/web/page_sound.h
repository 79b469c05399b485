// The page's sound: the tone queue's own samples (the desktop's renderer), pulled a block at a
// time by the page's Web Audio node. Browsers let a page sound only after a player's gesture,
// so there is no sound until the page says it may; tones asked for before then, or after the
// page's audio stopped, are silent, and their timing is kept by the clock all the same.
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
  void start(Instant now, int sampleRate, int blockSamples);
  // The page's audio stopped (suspended, closed): whatever was laid out is dropped.
  void stop();
  bool running() const { return renderer_.has_value(); }
  // Silent with nothing laid out for a second, the stream rests: the page may stop pulling
  // blocks, and an idle tab costs nothing for its silence. The next tone starts a fresh stream,
  // laid out from its first block, and the page must pull again.
  bool resting() const { return running() && resting_; }

  void startTone(int frequencyHz, Instant start, Duration length) override;
  // The next `samples` samples, made at `now`: Web Audio plays each block a fixed latency
  // after it is made, the same for every tone. Silence while the sound is not running.
  std::span<const float> render(Instant now, int samples);

 private:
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
};

}  // namespace korva
