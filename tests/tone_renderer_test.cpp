// The tone renderer heard as a player hears it: the game's thread asks for tones through the tone
// queue while a sound device pulls blocks of samples on its own beat, both on one virtual
// timeline; what is checked is measured from the samples that come out.
#include "platform/tone_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "platform/tone_generator.h"

namespace korva {
namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr int kRate = 48000;
constexpr int kBlock = 480;
constexpr Duration kBlockPeriod = milliseconds{10};
// 0.1 clock ticks, the arena's tone, in samples.
constexpr std::int64_t kSweepToneSamples = 264;
constexpr Duration kMostLatency = milliseconds{15};

// The game's thread and the device's callback on one timeline. The game's thread sleeps on this
// clock; every block due before it wakes is rendered first, as the device's thread would have.
class SoundTimeline final : public Clock {
 public:
  struct Habits {
    // How late each sleep of the game's thread returns: the n-th sleep (from 0) wakes this late.
    std::function<Duration(int)> wakeLate = [](int) { return Duration{}; };
    // How far each callback strays from its beat (the device still plays at a steady rate).
    std::function<Duration(int)> callbackOffset = [](int) { return Duration{}; };
  };

  SoundTimeline(ToneRenderer& renderer, Habits habits)
      : renderer_(renderer), habits_(std::move(habits)) {}

  Instant now() override { return now_; }
  void sleepUntil(Instant deadline) override {
    runUntil(std::max(deadline, now_) + habits_.wakeLate(sleeps_++));
  }
  // The game's thread busy for this long (drawing, say).
  void pass(Duration length) { runUntil(now_ + length); }

  // When sample s is heard: the device plays one block per beat from the first callback on.
  Instant heardAt(std::int64_t sample) const {
    return kStart + duration_cast<Duration>(
                        std::chrono::duration<double>(static_cast<double>(sample) / kRate));
  }
  const std::vector<float>& samples() const { return samples_; }

  static constexpr Instant kStart{milliseconds{1000}};

 private:
  void runUntil(Instant moment) {
    for (;;) {
      const Instant beat = kStart + kBlockPeriod * blocks_;
      const Instant callback = beat + habits_.callbackOffset(blocks_);
      if (callback > moment) break;
      std::vector<float> block(kBlock);
      renderer_.render(callback, block);
      samples_.insert(samples_.end(), block.begin(), block.end());
      ++blocks_;
    }
    now_ = moment;
  }

  ToneRenderer& renderer_;
  Habits habits_;
  Instant now_ = kStart;
  int blocks_ = 0;
  int sleeps_ = 0;
  std::vector<float> samples_;
};

// What the script of a case does on the game's thread.
struct Step {
  int frequencyHz = 0;  // a tone, or with `ticks` 0, a pause of `pause`
  double ticks = 0;
  Duration pause{};
};
Step tone(int frequencyHz, double ticks) {
  return {.frequencyHz = frequencyHz, .ticks = ticks};
}
Step busy(Duration length) {
  return {.pause = length};
}

// Runs the script through the tone queue and lets the device play on until all is quiet.
struct Playback {
  std::vector<float> samples;
  std::vector<Instant> requestedAt;  // one per tone of the script
  std::function<Instant(std::int64_t)> heardAt;
};

Playback play(const std::vector<Step>& script, SoundTimeline::Habits habits = {},
              float volume = 1.0f) {
  ToneRenderer renderer{kRate, kBlock};
  renderer.setVolume(volume);
  SoundTimeline timeline{renderer, std::move(habits)};
  QueuedToneGenerator tones{timeline, renderer};
  Playback playback;
  for (const Step& step : script) {
    if (step.ticks == 0) {
      timeline.pass(step.pause);
      continue;
    }
    playback.requestedAt.push_back(timeline.now());
    tones.playTone(step.frequencyHz, step.ticks);
  }
  timeline.pass(milliseconds{500});  // long enough for the longest tone here to end
  playback.samples = timeline.samples();
  playback.heardAt = [timeline](std::int64_t sample) { return timeline.heardAt(sample); };
  return playback;
}

// Stretches of sound between silences, as sample ranges [begin, end).
struct Stretch {
  std::int64_t begin;
  std::int64_t end;
  std::int64_t length() const { return end - begin; }
};

std::vector<Stretch> soundingStretches(const std::vector<float>& samples) {
  std::vector<Stretch> stretches;
  const auto count = static_cast<std::int64_t>(samples.size());
  for (std::int64_t i = 0; i < count;) {
    if (samples[static_cast<std::size_t>(i)] == 0.0f) {
      ++i;
      continue;
    }
    std::int64_t end = i;
    while (end < count && samples[static_cast<std::size_t>(end)] != 0.0f) ++end;
    stretches.push_back({i, end});
    i = end;
  }
  return stretches;
}

// The wave within [begin, end): its levels, and the lengths of its runs at one level, the first
// run counted from `begin`.
struct Piece {
  bool twoLevels = true;       // every sample at +level or -level
  bool beginsOnAnEdge = true;  // a fresh half period starts at `begin`
  std::vector<std::int64_t> runs;

  // Every run but the last, which the tone's end cuts short.
  std::vector<std::int64_t> wholeRuns() const {
    return runs.size() > 1 ? std::vector<std::int64_t>(runs.begin(), runs.end() - 1)
                           : std::vector<std::int64_t>{};
  }
  // The pitch from the whole half periods; nothing when the piece is shorter than one.
  std::optional<double> frequencyHz() const {
    const auto whole = wholeRuns();
    if (whole.empty()) return std::nullopt;
    const double mean =
        static_cast<double>(std::accumulate(whole.begin(), whole.end(), std::int64_t{0})) /
        static_cast<double>(whole.size());
    return kRate / (2.0 * mean);
  }
  // The spread of the whole half periods: 1 at most for a clean wave (a half period of 18.2
  // samples can only come out as 18s and 19s).
  std::int64_t spread() const {
    const auto whole = wholeRuns();
    if (whole.empty()) return 0;
    const auto [low, high] = std::minmax_element(whole.begin(), whole.end());
    return *high - *low;
  }
};

Piece pieceOf(const std::vector<float>& samples, std::int64_t begin, std::int64_t end) {
  Piece piece;
  const auto at = [&](std::int64_t i) { return samples.at(static_cast<std::size_t>(i)); };
  piece.beginsOnAnEdge = begin == 0 || at(begin - 1) != at(begin);
  std::int64_t runStart = begin;
  for (std::int64_t i = begin; i < end; ++i) {
    if (std::abs(at(i)) != ToneRenderer::kLevel) piece.twoLevels = false;
    if (i + 1 == end || at(i + 1) != at(i)) {
      piece.runs.push_back(i + 1 - runStart);
      runStart = i + 1;
    }
  }
  return piece;
}

// What a case must sound like: tones in stretches, each stretch starting soon after its first
// tone was asked for.
struct Heard {
  int frequencyHz;
  std::int64_t samples;
  bool rightAfterThePrevious = true;  // false: silence before it
};

// Checks the playback against the tones it should hold and reports each difference.
void expectHeard(const Playback& playback, const std::vector<Heard>& heard,
                 const std::string& name) {
  // Group the expected tones into stretches of unbroken sound.
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    if (i == 0 || !heard[i].rightAfterThePrevious) groups.emplace_back();
    groups.back().push_back(i);
  }
  const auto stretches = soundingStretches(playback.samples);
  ASSERT_EQ(stretches.size(), groups.size()) << name << ": stretches of sound";
  ASSERT_EQ(playback.requestedAt.size(), heard.size()) << name;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    std::int64_t total = 0;
    for (const std::size_t i : groups[g]) total += heard[i].samples;
    ASSERT_EQ(stretches[g].length(), total) << name << ": stretch " << g << " unbroken and whole";
    const Duration latency =
        playback.heardAt(stretches[g].begin) - playback.requestedAt[groups[g].front()];
    EXPECT_GE(latency, Duration{}) << name << ": stretch " << g;
    EXPECT_LE(latency, kMostLatency) << name << ": stretch " << g << " starts late";

    std::int64_t begin = stretches[g].begin;
    for (const std::size_t i : groups[g]) {
      const Heard& expected = heard[i];
      const Piece piece = pieceOf(playback.samples, begin, begin + expected.samples);
      const std::string what = name + ": tone " + std::to_string(i);
      EXPECT_TRUE(piece.twoLevels) << what;
      EXPECT_TRUE(piece.beginsOnAnEdge) << what << " does not begin where the one before ends";
      EXPECT_LE(piece.spread(), 1) << what << ": uneven half periods";
      const double halfPeriod = kRate / (2.0 * expected.frequencyHz);
      if (halfPeriod >= static_cast<double>(expected.samples)) {
        // Shorter than one half period: one level throughout.
        EXPECT_EQ(piece.runs.size(), 1u) << what;
      } else {
        // The first half period is whole, so even a tone of little more than one shows its pitch.
        const auto measured = piece.frequencyHz();
        ASSERT_TRUE(measured.has_value()) << what;
        EXPECT_NEAR(*measured, expected.frequencyHz, expected.frequencyHz * 0.01) << what;
      }
      begin += expected.samples;
    }
  }
}

std::vector<Step> sweepScript() {
  std::vector<Step> script;
  for (int level = 0; level <= 32; ++level) {
    script.push_back(busy(microseconds{20}));  // the level's four lines
    script.push_back(tone(40 + 40 * level, 0.1));
  }
  return script;
}

std::vector<Heard> sweepHeard() {
  std::vector<Heard> heard;
  for (int level = 0; level <= 32; ++level) heard.push_back({40 + 40 * level, kSweepToneSamples});
  heard.front().rightAfterThePrevious = false;
  return heard;
}

struct ScriptCase {
  const char* name;
  std::vector<Step> script;
  std::vector<Heard> heard;
};

TEST(ToneRendererTest, PlaysWhatTheToneQueuePromises) {
  const ScriptCase cases[] = {
      {"tones back to back, each longer than a block",
       {busy(milliseconds{3}), tone(440, 1.0), tone(880, 0.5), tone(660, 0.25)},
       {{440, 2637, false}, {880, 1319}, {660, 659}}},
      {"one tone while idle", {busy(milliseconds{37}), tone(1000, 0.1)}, {{1000, 264, false}}},
      {"a long tone, steady across ten block edges", {tone(1000, 1.82)}, {{1000, 4800, false}}},
      {"many short tones inside one block",
       {busy(microseconds{6500}), tone(2000, 0.02), tone(3000, 0.02), tone(2000, 0.02),
        tone(3000, 0.02), tone(2000, 0.02), tone(3000, 0.02), tone(2000, 0.02), tone(3000, 0.02)},
       {{2000, 53, false},
        {3000, 53},
        {2000, 53},
        {3000, 53},
        {2000, 53},
        {3000, 53},
        {2000, 53},
        {3000, 53}}},
      {"asked for just after the previous one ended: joined to it",
       {tone(1000, 0.1), busy(microseconds{6500}), tone(2000, 0.1)},
       {{1000, 264, false}, {2000, 264}}},
      {"asked for well after: silence between, and on time again",
       {tone(1000, 0.1), busy(milliseconds{30}), tone(2000, 0.1)},
       {{1000, 264, false}, {2000, 264, false}}},
      {"the sweep", sweepScript(), sweepHeard()},
  };
  for (const ScriptCase& c : cases) expectHeard(play(c.script), c.heard, c.name);
}

// The volume scales every sample and nothing else: the same tones at the same samples, each
// sample the one at full volume times the volume; silent at 0, and never louder than made.
TEST(ToneRendererTest, TheVolumeScalesTheSamplesAndNothingElse) {
  const Playback full = play(sweepScript());
  ASSERT_FALSE(full.samples.empty());
  struct Case {
    float volume;
    float scale;
  };
  const Case cases[] = {{0.5f, 0.5f}, {0.25f, 0.25f}, {0.0f, 0.0f}, {1.5f, 1.0f}, {-1.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume);
    const Playback scaled = play(sweepScript(), {}, c.volume);
    ASSERT_EQ(scaled.samples.size(), full.samples.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < full.samples.size(); ++i) {
      if (scaled.samples[i] != full.samples[i] * c.scale) ++differing;
    }
    EXPECT_EQ(differing, 0u) << "of " << full.samples.size() << " samples";
  }
}

// Rests keep their place in the queue: a pitch of 0 Hz, or one the stream cannot carry, is
// silence exactly as long as asked.
TEST(ToneRendererTest, RestsAreSilentButKeepTime) {
  const Playback playback =
      play({tone(1000, 0.1), tone(0, 0.1), tone(kRate / 2, 0.1), tone(2000, 0.1)});
  const auto stretches = soundingStretches(playback.samples);
  ASSERT_EQ(stretches.size(), 2u);
  EXPECT_EQ(stretches[0].length(), 264);
  EXPECT_EQ(stretches[1].begin - stretches[0].end, 2 * 264);
  EXPECT_EQ(stretches[1].length(), 264);
}

// Whatever the phase of the request against the device's beat, a tone from silence is heard
// within the latency bound, whole.
TEST(ToneRendererTest, AToneFromSilenceStartsOnTimeAtAnyPhaseOfTheBlock) {
  for (int tenths = 0; tenths < 100; tenths += 7) {
    const auto phase = microseconds{100 * tenths};
    expectHeard(play({busy(milliseconds{40} + phase), tone(1000, 0.1)}), {{1000, 264, false}},
                "request " + std::to_string(tenths / 10.0) + " ms into a block");
  }
}

// The sweep stays one unbroken rising sound when the game's thread wakes late from its waits
// (a picture shown on the way) and when the device's callbacks come early or late.
TEST(ToneRendererTest, TheSweepStaysWholeWhenThreadsRunLate) {
  struct Case {
    const char* name;
    SoundTimeline::Habits habits;
  };
  const Case cases[] = {
      {"every wake 0.3 ms late", {.wakeLate = [](int) { return Duration{microseconds{300}}; }}},
      {"every third wake 3 ms late, showing a picture",
       {.wakeLate = [](int n) { return Duration{n % 3 == 2 ? microseconds{3000} : Duration{}}; }}},
      {"callbacks up to 1 ms off their beat",
       {.callbackOffset = [](int n) { return Duration{microseconds{n % 2 == 0 ? 1000 : -1000}}; }}},
      {"both",
       {.wakeLate = [](int n) { return Duration{microseconds{n % 4 == 0 ? 2500 : 200}}; },
        .callbackOffset = [](int n) { return Duration{microseconds{(n % 3 - 1) * 900}}; }}},
  };
  for (const Case& c : cases) expectHeard(play(sweepScript(), c.habits), sweepHeard(), c.name);
}

TEST(ToneRendererTest, TheSweepIsOneRisingSoundOf181Milliseconds) {
  const Playback playback = play(sweepScript());
  const auto stretches = soundingStretches(playback.samples);
  ASSERT_EQ(stretches.size(), 1u);
  const Duration length = playback.heardAt(stretches[0].end) - playback.heardAt(stretches[0].begin);
  using Milliseconds = std::chrono::duration<double, std::milli>;
  EXPECT_NEAR(Milliseconds{length}.count(), 181.5, 0.1);
  // Measured pitches rise through the sweep, tone by tone.
  double previous = 0;
  for (int level = 2; level <= 32; ++level) {
    const std::int64_t begin = stretches[0].begin + level * kSweepToneSamples;
    const auto pitch = pieceOf(playback.samples, begin, begin + kSweepToneSamples).frequencyHz();
    ASSERT_TRUE(pitch.has_value()) << "level " << level;
    EXPECT_GT(*pitch, previous) << "level " << level;
    previous = *pitch;
  }
}

// A tone whose moment has already been rendered (a thread stalled long) is played late but
// whole, and never over samples already gone to the device.
TEST(ToneRendererTest, ALateToneIsPlayedWholeFromTheNextSample) {
  ToneRenderer renderer{kRate, kBlock};
  std::vector<float> block(kBlock);
  const Instant start{milliseconds{500}};
  renderer.render(start, block);
  renderer.render(start + kBlockPeriod, block);
  renderer.startTone(1000, start, milliseconds{20});
  std::vector<float> samples;
  for (int n = 2; n < 6; ++n) {
    renderer.render(start + kBlockPeriod * n, block);
    samples.insert(samples.end(), block.begin(), block.end());
  }
  const auto stretches = soundingStretches(samples);
  ASSERT_EQ(stretches.size(), 1u);
  EXPECT_EQ(stretches[0].length(), 960);
  EXPECT_EQ(pieceOf(samples, stretches[0].begin, stretches[0].end).spread(), 0);
}

// A tone asked for a little after the previous one's end follows it back to back; how little
// is the join window, 2 ms unless the owner gives its own.
TEST(ToneRendererTest, AToneJoinsThePreviousOneWithinTheJoinWindow) {
  struct Case {
    const char* name;
    Duration joinWindow;
    Duration askedLate;
    std::int64_t silenceBetween;
  };
  const Case cases[] = {
      {"on time", ToneRenderer::kJoinWindow, Duration{}, 0},
      {"1 ms late", ToneRenderer::kJoinWindow, milliseconds{1}, 0},
      {"5 ms late", ToneRenderer::kJoinWindow, milliseconds{5}, 240},
      {"5 ms late, a 10 ms window", milliseconds{10}, milliseconds{5}, 0},
      {"12 ms late, a 10 ms window", milliseconds{10}, milliseconds{12}, 576},
  };
  for (const Case& c : cases) {
    ToneRenderer renderer{kRate, kBlock, c.joinWindow};
    std::vector<float> block(kBlock);
    const Instant start{milliseconds{500}};
    renderer.render(start, {});
    renderer.startTone(1000, start, milliseconds{10});
    renderer.startTone(2000, start + milliseconds{10} + c.askedLate, milliseconds{10});
    std::vector<float> samples;
    for (int n = 0; n < 6; ++n) {
      renderer.render(start + kBlockPeriod * n, block);
      samples.insert(samples.end(), block.begin(), block.end());
    }
    const auto stretches = soundingStretches(samples);
    ASSERT_EQ(stretches.size(), c.silenceBetween == 0 ? 1u : 2u) << c.name;
    EXPECT_EQ(stretches.back().end - stretches.front().begin, 960 + c.silenceBetween) << c.name;
  }
}

TEST(ToneRendererTest, TheLeadCoversABlockAndTheSafetyMargin) {
  const ToneRenderer renderer{kRate, kBlock};
  EXPECT_EQ(renderer.lead(), kBlockPeriod + ToneRenderer::kSafetyMargin);
  EXPECT_LE(renderer.lead(), kMostLatency);
}

}  // namespace
}  // namespace korva
