// Tones laid out in sample time and rendered as a square wave.
#include "platform/tone_renderer.h"

#include <algorithm>
#include <cmath>

namespace korva {
namespace {

std::int64_t samplesIn(Duration length, int sampleRate) {
  return std::llround(std::chrono::duration<double>(length).count() * sampleRate);
}

}  // namespace

ToneRenderer::ToneRenderer(int sampleRate, int blockSamples, Duration joinWindow)
    : sampleRate_(sampleRate),
      leadSamples_(std::max(blockSamples, 0) + samplesIn(kSafetyMargin, sampleRate)),
      joinWindow_(joinWindow) {}

Duration ToneRenderer::lead() const {
  return Duration{leadSamples_ * std::nano::den / sampleRate_};
}

std::int64_t ToneRenderer::sampleAt(Instant moment) const {
  if (!anchorTime_) return head_;
  const double seconds = std::chrono::duration<double>(moment - *anchorTime_).count();
  return anchorSample_ + std::llround(seconds * sampleRate_);
}

void ToneRenderer::startTone(int frequencyHz, Instant start, Duration length) {
  const std::int64_t samples = samplesIn(length, sampleRate_);
  if (samples <= 0) return;
  // The game asks for the next tone when its clock says the previous one ended; that tone
  // must then follow without a gap, whatever the sample clock made of the moment.
  const bool joins = lastEndTime_ && start <= *lastEndTime_ + joinWindow_;
  std::int64_t at = joins ? lastEndSample_ : sampleAt(start) + leadSamples_;
  // Never over what is already laid out or already rendered: a late tone starts late, whole.
  at = std::max({at, lastEndSample_, head_});
  if (waiting_.size() == kMostWaiting) waiting_.pop_front();
  const bool audible = frequencyHz > 0 && 2 * static_cast<std::int64_t>(frequencyHz) < sampleRate_;
  waiting_.push_back(
      Tone{.start = at, .length = samples, .frequencyHz = audible ? frequencyHz : 0});
  lastEndTime_ = (joins ? std::max(start, *lastEndTime_) : start) + length;
  lastEndSample_ = at + samples;
}

float ToneRenderer::levelOf(const Tone& tone, std::int64_t sample) const {
  // Whole half periods since the tone began, counted exactly: no drift over a long tone and no
  // stray short half period where one block ends and the next begins.
  const std::int64_t halfPeriods =
      2 * static_cast<std::int64_t>(tone.frequencyHz) * (sample - tone.start) / sampleRate_;
  return halfPeriods % 2 == 0 ? tone.firstLevel : -tone.firstLevel;
}

void ToneRenderer::render(Instant now, std::span<float> out) {
  anchorTime_ = now;
  anchorSample_ = head_;
  const std::int64_t end = head_ + static_cast<std::int64_t>(out.size());
  const auto slot = [&](std::int64_t sample) {
    return out.begin() + static_cast<std::ptrdiff_t>(sample - head_);
  };
  std::int64_t at = head_;
  while (at < end) {
    while (!waiting_.empty() && waiting_.front().end() <= at) waiting_.pop_front();
    if (waiting_.empty() || waiting_.front().start > at) {
      const std::int64_t until = waiting_.empty() ? end : std::min(end, waiting_.front().start);
      std::fill(slot(at), slot(until), 0.0f);
      lastLevel_ = 0.0f;
      at = until;
      continue;
    }
    Tone& tone = waiting_.front();
    if (!tone.begun) {
      // Each tone begins with a fresh half period, on the level the wave was not at, so every
      // tone's start is an edge of the wave.
      tone.begun = true;
      tone.firstLevel = lastLevel_ > 0.0f ? -kLevel : kLevel;
    }
    const std::int64_t until = std::min(end, tone.end());
    for (std::int64_t sample = at; sample < until; ++sample) {
      *slot(sample) = tone.frequencyHz == 0 ? 0.0f : levelOf(tone, sample);
    }
    lastLevel_ = *slot(until - 1);
    at = until;
  }
  while (!waiting_.empty() && waiting_.front().end() <= end) waiting_.pop_front();
  head_ = end;
  if (volume_ != 1.0f) {
    for (float& sample : out) sample *= volume_;
  }
}

}  // namespace korva
