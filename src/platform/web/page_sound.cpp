// The page's sound stream.
#include "platform/web/page_sound.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace korva {
namespace {

// The page asks for blocks on its own busy thread, at irregular times: in Chromium the first
// two at once, then 20 ms apart with one 30 ms apart in turn, for 21 ms blocks. Tones are laid
// out this many blocks ahead of their requests (68 ms with the margin), so that the request
// for a tone always comes before its samples are made: one block for the block itself, one
// for the browser's running ahead, one for the irregular calls and the game's hold-ups.
constexpr int kBlocksAhead = 3;
// The page's thread is the browser's too, and now and then it is held up for several
// milliseconds, 15 and more at times (an animation frame, the browser's own work): a tone
// asked for that late after the previous one's end still follows it, well inside what the
// lead leaves after the blocks made ahead.
constexpr Duration kJoinWindow = std::chrono::milliseconds{20};
// How fast the tie between the stream and the clock may move later, per block: it follows an
// audio clock slower than the page's (a few parts in a million) but not a callback's lateness.
constexpr Duration kCreepPerBlock = std::chrono::microseconds{50};
// Silence this long, with nothing laid out, and the stream rests.
constexpr Duration kRestAfter = std::chrono::seconds{1};

// Handed over, a tone from silence is laid out this far past the frames the audio has made at
// its request (with the renderer's margin, 14 ms in all): the audio thread makes its frames in
// bursts (Chromium's every 10 ms, 480 frames at once), so the tone after this one must reach
// it before the burst that plays this one's end; what is left covers the message's way to
// the audio thread and a calm page's hold-ups (a busy page's are added below).
constexpr Duration kHandOverAhead = std::chrono::milliseconds{10};
// A busy browser holds the game's thread up now and then (tens of milliseconds at times, on
// two loaded cores): a tone from silence is laid out as much further ahead as the game was
// lately late to ask for a tone that follows another, at most this, the memory of a hold-up
// fading over this long.
constexpr Duration kMostHeldUp = std::chrono::milliseconds{60};
// The browser may skip the audio's first calls when it first starts (at the player's first key;
// its thread and worklet were made while the page loaded): the first stretch of sound after it
// is laid out this much further ahead, so that what is skipped is silence. (Made at the key, the
// audio needed 30 ms; made ahead, 15 broke a first sweep now and then on two cores.)
constexpr Duration kAudioStartAhead = std::chrono::milliseconds{22};
constexpr Duration kHeldUpMemory = std::chrono::seconds{30};
// The page suspends its audio after a second of silence, and its frames stand still until it
// resumes: a tone after this much silence ties the stream to the frames afresh.
constexpr Duration kFreshTieAfter = std::chrono::milliseconds{500};
// How fast the tie between the audio's frames and the clock may move later: an audio clock a
// little slower than the page's (a few parts in ten thousand at most) is followed.
constexpr double kTieCreepPerSecond = 0.0005;

Duration samplesLong(std::int64_t samples, int sampleRate) {
  return std::chrono::duration_cast<Duration>(
      std::chrono::duration<double>(static_cast<double>(samples) / sampleRate));
}

}  // namespace

void PageSound::start(Instant now, int sampleRate, int blockSamples) {
  sampleRate_ = sampleRate;
  handsOver_ = blockSamples <= 0;
  if (handsOver_) {
    handedFrom_ = handedUntil_ = 0;
    startingAhead_ = kAudioStartAhead;
    restartHandOver(now);
    return;
  }
  blockSamples_ = std::max(blockSamples, 1);
  restart();
  // Ties the stream's sample 0 to this moment, so a tone asked for before the first block is
  // laid out from when it was asked for, like every later one.
  renderer_->render(now, {});
  awaitingFirstBlock_ = now;
}

void PageSound::restart() {
  renderer_.emplace(sampleRate_, kBlocksAhead * blockSamples_, kJoinWindow);
  awaitingFirstBlock_.reset();
  made_ = 0;
  earliestStart_.reset();
  resting_ = false;
  idleSamples_ = 0;
}

void PageSound::stop() {
  renderer_.reset();
  awaitingFirstBlock_.reset();
  earliestStart_.reset();
  frameOffset_.reset();
  originFrame_.reset();
}

bool PageSound::resting() const {
  if (!running()) return false;
  return handsOver_ ? renderer_->samplesLaidOut() == 0 : resting_;
}

void PageSound::startTone(int frequencyHz, Instant start, Duration length) {
  if (!renderer_) return;
  if (handsOver_) {
    // After a silence the audio's frames and the clock are tied afresh (the page may have
    // suspended its audio meanwhile, and its frames stood still).
    if (handedOverPlayedOutBy(start)) restartHandOver(start);
    renderer_->startTone(frequencyHz, start, length);
    tonesEnd_ = std::max(start, tonesEnd_) + length;
    lastToneStart_ = start;
    return;
  }
  // The page pulls again a block or two after it is asked to; the tone waits for that first
  // block rather than lose its beginning to the wait.
  if (resting_) restart();
  renderer_->startTone(frequencyHz, start, length);
}

void PageSound::skipToFirstBlock(Instant now) {
  const Instant startedAt = *awaitingFirstBlock_;
  awaitingFirstBlock_.reset();
  if (now <= startedAt) return;
  // An audio that took long to start (the browser held it back until a later gesture) must
  // not play the tones of that time late, one after another: they are rendered unheard. The
  // lead before a tone sounds is longer than a browser's usual start, so then nothing sounding
  // is skipped.
  const double seconds = std::chrono::duration<double>(now - startedAt).count();
  auto missed = static_cast<std::int64_t>(std::llround(seconds * renderer_->sampleRate()));
  block_.resize(static_cast<std::size_t>(blockSamples_));
  for (Instant at = startedAt; missed > 0;) {
    const auto samples = std::min<std::int64_t>(missed, blockSamples_);
    renderer_->render(at, std::span{block_}.first(static_cast<std::size_t>(samples)));
    missed -= samples;
    made_ += samples;
    at += samplesLong(samples, renderer_->sampleRate());
  }
  earliestStart_ = startedAt;
}

Instant PageSound::steadyMoment(Instant now) {
  // A browser calls the node late whenever its thread was busy, and early again after: tied
  // to each call, a tone would be laid out early after a late call and its end made before
  // the game asks for the tone that follows it. Tied to the earliest call, every block is made
  // no earlier than its moment, so a tone's samples are never made before their lead is up.
  const Instant start = now - samplesLong(made_, renderer_->sampleRate());
  earliestStart_ = earliestStart_ ? std::min(*earliestStart_ + kCreepPerBlock, start) : start;
  return *earliestStart_ + samplesLong(made_, renderer_->sampleRate());
}

std::span<const float> PageSound::render(Instant now, int samples) {
  block_.resize(static_cast<std::size_t>(std::max(samples, 0)));
  if (!renderer_ || resting_ || handsOver_) {
    std::fill(block_.begin(), block_.end(), 0.0f);
    return block_;
  }
  if (awaitingFirstBlock_) {
    skipToFirstBlock(now);
    block_.resize(static_cast<std::size_t>(std::max(samples, 0)));
  }
  renderer_->render(steadyMoment(now), block_);
  made_ += static_cast<std::int64_t>(block_.size());
  idleSamples_ = renderer_->idle() ? idleSamples_ + static_cast<std::int64_t>(block_.size()) : 0;
  if (idleSamples_ >=
      std::chrono::duration_cast<std::chrono::seconds>(kRestAfter).count() * sampleRate_) {
    resting_ = true;
  }
  return block_;
}

Duration PageSound::handOverLead() const {
  return kHandOverAhead + heldUp_ + startingAhead_ + ToneRenderer::kSafetyMargin;
}

void PageSound::noteLateness(Instant now, Instant askedAt) {
  const double faded = std::exp(-std::chrono::duration<double>(now - heldUpAt_).count() /
                                std::chrono::duration<double>(kHeldUpMemory).count());
  heldUp_ = std::chrono::duration_cast<Duration>(heldUp_ * std::clamp(faded, 0.0, 1.0));
  heldUpAt_ = now;
  // The calm lead takes the small hold-ups of a calm page in its stride; one that ate half of
  // it would soon break a sweep.
  const Duration late = askedAt - lastToneStart_;
  if (2 * late < kHandOverAhead + ToneRenderer::kSafetyMargin) return;
  heldUp_ = std::clamp(late, heldUp_, std::max(heldUp_, kMostHeldUp));
}

void PageSound::restartHandOver(Instant moment) {
  // A tone the game asks for late, after a hold-up, still follows the one before: as late as
  // the hold-ups the lead is made for.
  const double ahead =
      std::chrono::duration<double>(kHandOverAhead + heldUp_ + startingAhead_).count();
  renderer_.emplace(sampleRate_, static_cast<int>(std::llround(ahead * sampleRate_)),
                    kJoinWindow + heldUp_);
  renderer_->render(moment, {});
  restartedAt_ = moment;
  tonesEnd_ = moment;
  originFrame_.reset();
  frameOffset_.reset();
}

double PageSound::frameAt(Instant moment) const {
  return *frameOffset_ +
         std::chrono::duration<double>(moment.time_since_epoch()).count() * sampleRate_;
}

Instant PageSound::momentOfFrame(double frame) const {
  return Instant{std::chrono::duration_cast<Duration>(
      std::chrono::duration<double>((frame - *frameOffset_) / sampleRate_))};
}

void PageSound::tie(Instant now, double frame) {
  const double reading =
      frame - std::chrono::duration<double>(now.time_since_epoch()).count() * sampleRate_;
  if (frameOffset_) {
    const double since = std::chrono::duration<double>(now - tiedAt_).count();
    const double crept = *frameOffset_ - std::max(since, 0.0) * kTieCreepPerSecond * sampleRate_;
    frameOffset_ = std::max(crept, reading);
  } else {
    frameOffset_ = reading;
  }
  tiedAt_ = now;
}

bool PageSound::handedOverPlayedOutBy(Instant moment) const {
  if (renderer_->samplesLaidOut() > 0) return false;
  // Nothing handed over yet: nothing to follow, and the stream starts with this tone.
  if (!originFrame_) return true;
  return moment > tonesEnd_ + handOverLead() + kFreshTieAfter;
}

std::span<const float> PageSound::handOver(Instant now, Instant askedAt, double frame) {
  if (!renderer_ || !handsOver_) return {};
  tie(now, frame);
  const std::int64_t laidOut = renderer_->samplesLaidOut();
  block_.clear();
  if (laidOut == 0) return {};
  noteLateness(now, askedAt);
  if (!originFrame_) {
    originFrame_ = std::llround(frameAt(restartedAt_));
    handedUntil_ = *originFrame_;
    startingAhead_ = Duration{};
  }
  handedFrom_ = handedUntil_;
  block_.resize(static_cast<std::size_t>(laidOut));
  renderer_->render(momentOfFrame(static_cast<double>(handedFrom_)), block_);
  handedUntil_ += laidOut;
  // The silence before the first tone that the audio has made already (a gap between tones
  // that ended a while ago) is not handed over: played late, it would put the tone as late.
  const auto past = static_cast<std::int64_t>(std::floor(frameAt(now))) - handedFrom_;
  const auto silent = std::find_if(block_.begin(), block_.end(), [](float s) { return s != 0.0f; });
  const std::int64_t dropped = std::clamp<std::int64_t>(past, 0, silent - block_.begin());
  block_.erase(block_.begin(), block_.begin() + static_cast<std::ptrdiff_t>(dropped));
  handedFrom_ += dropped;
  return block_;
}

}  // namespace korva
