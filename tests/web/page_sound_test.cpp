// The page's sound on one simulated page thread: the game asks for tones through the tone queue
// between its waits, and the page's audio node pulls blocks of samples at the irregular times a
// browser calls it, both on one timeline; what is checked is measured from the samples made.
#include "platform/web/page_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/tone_generator.h"

namespace korva {
namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr int kRate = 48000;
constexpr int kBlock = 1024;
// How far ahead of its request a tone is laid out, in blocks, before the renderer's margin.
constexpr int kBlocksAhead = 3;
// The lead in samples: those blocks and the renderer's safety margin.
constexpr std::int64_t kLeadSamples =
    kBlocksAhead * kBlock + kRate * ToneRenderer::kSafetyMargin.count() / 1'000'000'000;
// The arena's sweep: 33 tones of 0.1 clock ticks, 264 samples each at 48 kHz.
constexpr int kSweepTones = 33;
constexpr std::int64_t kSweepToneSamples = 264;
// The moment the player's first key made the page's audio.
constexpr Instant kKey{milliseconds{1000}};

Duration samplesLong(std::int64_t samples) {
  return duration_cast<Duration>(
      std::chrono::duration<double>(static_cast<double>(samples) / kRate));
}

// The page's one thread: the game's waits and the audio node's callbacks. The n-th callback
// (from 0) comes `callbackLate(n)` after its block's beat, the first beat `audioStarts` after
// the key; the n-th wait of the game ends `wakeLate(n)` after its deadline, once every
// callback due before has run.
struct PageHabits {
  Duration audioStarts = milliseconds{5};
  std::function<Duration(int)> callbackLate = [](int) { return Duration{}; };
  std::function<Duration(int)> wakeLate = [](int) { return Duration{}; };
};

class PageTimeline final : public Clock {
 public:
  PageTimeline(PageSound& sound, PageHabits habits) : sound_(sound), habits_(std::move(habits)) {}

  Instant now() override { return now_; }
  void sleepUntil(Instant deadline) override {
    runUntil(std::max(deadline, now_) + habits_.wakeLate(sleeps_++));
  }
  void pass(Duration length) { runUntil(now_ + length); }
  // The moment the audio node was called for the block holding sample `sample`.
  Instant madeAt(std::int64_t sample) const {
    return callbacks_.at(static_cast<std::size_t>(sample / kBlock));
  }
  const std::vector<float>& samples() const { return samples_; }

 private:
  void runUntil(Instant moment) {
    for (;;) {
      const auto block = static_cast<int>(callbacks_.size());
      const Instant callback = kKey + habits_.audioStarts +
                               samplesLong(std::int64_t{kBlock} * block) +
                               habits_.callbackLate(block);
      if (callback > moment) break;
      now_ = std::max(now_, callback);
      const std::span<const float> made = sound_.render(callback, kBlock);
      EXPECT_EQ(made.size(), static_cast<std::size_t>(kBlock));
      samples_.insert(samples_.end(), made.begin(), made.end());
      callbacks_.push_back(callback);
    }
    now_ = std::max(now_, moment);
  }

  PageSound& sound_;
  PageHabits habits_;
  Instant now_ = kKey;
  int sleeps_ = 0;
  std::vector<Instant> callbacks_;
  std::vector<float> samples_;
};

// Stretches of sound between silences, as sample ranges [begin, end).
struct Stretch {
  std::int64_t begin;
  std::int64_t end;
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

// Wave edges (sign changes) inside a stretch: each tone of the sweep starts on one.
int edgesIn(const std::vector<float>& samples, Stretch stretch) {
  int edges = 0;
  for (std::int64_t i = stretch.begin + 1; i < stretch.end; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if ((samples[at] > 0.0f) != (samples[at - 1] > 0.0f)) ++edges;
  }
  return edges;
}

// The sweep's edges: each tone's start, and its own half periods inside its 264 samples.
int sweepEdges() {
  int edges = kSweepTones - 1;
  for (int tone = 0; tone < kSweepTones; ++tone) {
    const std::int64_t hz = 40 + 40 * tone;
    edges += static_cast<int>((2 * hz * (kSweepToneSamples - 1)) / kRate);
  }
  return edges;
}

struct SweepCase {
  std::string name;
  PageHabits habits;
  // How long after the key the game asks for the sweep's first tone.
  Duration sweepAfterKey;
  // How much sooner than their moment the browser makes the blocks it runs ahead with: the
  // sweep's first block comes that much sooner after its request.
  Duration madeAhead{};
};

void PrintTo(const SweepCase& sweep, std::ostream* out) {
  *out << sweep.name;
}

class PageSweepTest : public ::testing::TestWithParam<SweepCase> {};

// However the page calls its audio node, within what a browser does, the sweep comes out whole:
// every tone, back to back, first heard the same lead after it was asked for.
TEST_P(PageSweepTest, TheArenaSweepComesOutWholeAndOnTime) {
  const SweepCase& sweep = GetParam();
  PageSound sound;
  PageTimeline timeline{sound, sweep.habits};
  QueuedToneGenerator tones{timeline, sound};
  sound.start(kKey, kRate, kBlock);
  timeline.pass(sweep.sweepAfterKey);
  const Instant asked = timeline.now();
  for (int tone = 0; tone < kSweepTones; ++tone) {
    tones.playTone(40 + 40 * tone, 0.1);
    timeline.pass(milliseconds{1});  // drawing the next wall level
  }
  timeline.pass(milliseconds{300});

  const std::vector<float>& samples = timeline.samples();
  const std::vector<Stretch> stretches = soundingStretches(samples);
  ASSERT_EQ(stretches.size(), 1u) << "the sweep broke into pieces";
  EXPECT_EQ(stretches[0].end - stretches[0].begin, kSweepTones * kSweepToneSamples);
  EXPECT_EQ(edgesIn(samples, stretches[0]), sweepEdges());
  // Three blocks and the renderer's margin after the request, on the clock of the callback that
  // made it, which strays with the callbacks' lateness.
  const Instant heard =
      timeline.madeAt(stretches[0].begin) + samplesLong(stretches[0].begin % kBlock);
  const Duration lead = samplesLong(kBlocksAhead * kBlock) + ToneRenderer::kSafetyMargin;
  EXPECT_LE(std::chrono::abs(heard - asked - (lead - sweep.madeAhead)), milliseconds{10})
      << "heard " << (heard - asked).count() << " ns after it was asked for";
}

// Chromium calls a 1024-sample node every 20 to 30 ms, 21.3 ms on average: up to 9 ms late.
INSTANTIATE_TEST_SUITE_P(
    PageAudio, PageSweepTest,
    ::testing::Values(
        SweepCase{"SteadyCallbacks", {}, milliseconds{100}},
        SweepCase{"CallbacksLateByTurns",
                  {.callbackLate = [](int n) { return milliseconds{n % 2 == 0 ? 9 : 0}; }},
                  milliseconds{100}},
        SweepCase{"CallbacksLateInAPattern",
                  {.callbackLate = [](int n) { return milliseconds{(n * 7) % 10}; }},
                  milliseconds{100}},
        SweepCase{"CallbacksLateAndTheGameWakingLate",
                  {.callbackLate = [](int n) { return milliseconds{(n * 3) % 10}; },
                   .wakeLate = [](int) { return milliseconds{4}; }},
                  milliseconds{100}},
        // The page's thread held up (an animation frame, the browser's own work) past a
        // tone's end, 5.5 ms after its start.
        SweepCase{"TheGameHeldUpMidSweep",
                  {.wakeLate = [](int n) { return microseconds{n == 13 ? 8000 : 500}; }},
                  milliseconds{100}},
        SweepCase{"TheGameHeldUpLongMidSweep",
                  {.wakeLate = [](int n) { return microseconds{n == 11 ? 18000 : 500}; }},
                  milliseconds{100}},
        // As measured in Chromium: calls 20 ms apart and one 30 ms apart in turn, and the
        // game held up now and then.
        SweepCase{"ChromiumsCallbacksAndTheGameHeldUp",
                  {.callbackLate = [](int n) { return microseconds{13000 - (n % 10) * 1333}; },
                   .wakeLate = [](int n) { return microseconds{n % 12 == 11 ? 8000 : 1000}; }},
                  milliseconds{100}},
        // The block before the sweep made late (the thread busy), the next on time again, and
        // the game held up later on.
        SweepCase{"ACallbackHeldUpJustBeforeTheSweep",
                  {.callbackLate = [](int n) { return milliseconds{n == 3 ? 18 : 0}; },
                   .wakeLate = [](int n) { return microseconds{n == 20 ? 9000 : 500}; }},
                  milliseconds{88}},
        // As seen in Chromium at the first key: the audio's first two blocks made at once,
        // the next ones 20 ms apart with one 30 ms apart in turn, the game held up now and then.
        SweepCase{"ChromiumsStartOfTheAudio",
                  {.audioStarts = milliseconds{5},
                   .callbackLate =
                       [](int n) {
                         return n == 0 ? Duration{microseconds{21000}}
                                       : Duration{microseconds{-1333 * ((n - 1) % 8)}};
                       },
                   .wakeLate = [](int n) { return microseconds{n % 11 == 10 ? 8000 : 1000}; }},
                  Duration{},
                  samplesLong(kBlock)},
        // The key that made the audio also starts the sweep at once, before the browser has
        // started the audio.
        SweepCase{"SweepAskedForBeforeTheAudioRuns", {.audioStarts = milliseconds{30}}, Duration{}},
        SweepCase{"SweepAskedForWhileTheAudioStartsWithLateCallbacks",
                  {.audioStarts = milliseconds{40},
                   .callbackLate = [](int n) { return milliseconds{n % 3 == 0 ? 8 : 1}; }},
                  milliseconds{25}}),
    [](const ::testing::TestParamInfo<SweepCase>& sweep) { return sweep.param.name; });

TEST(PageSoundTest, SilentUntilStartedAndTonesAskedForBeforeNeverSound) {
  PageSound sound;
  EXPECT_FALSE(sound.running());
  sound.startTone(440, kKey, milliseconds{100});
  const std::span<const float> before = sound.render(kKey, kBlock);
  ASSERT_EQ(before.size(), static_cast<std::size_t>(kBlock));
  EXPECT_EQ(std::count(before.begin(), before.end(), 0.0f), kBlock);

  sound.start(kKey + milliseconds{10}, kRate, kBlock);
  EXPECT_TRUE(sound.running());
  std::vector<float> after;
  for (int block = 0; block < 10; ++block) {
    const auto made = sound.render(kKey + milliseconds{10} + samplesLong(kBlock * block), kBlock);
    after.insert(after.end(), made.begin(), made.end());
  }
  EXPECT_TRUE(soundingStretches(after).empty());
}

TEST(PageSoundTest, StoppingDropsWhatWasLaidOutAndAStartIsAFreshStream) {
  PageSound sound;
  sound.start(kKey, kRate, kBlock);
  sound.startTone(440, kKey, milliseconds{200});
  sound.stop();
  EXPECT_FALSE(sound.running());
  const Instant again = kKey + milliseconds{50};
  sound.start(again, kRate, kBlock);
  sound.startTone(880, again, milliseconds{10});
  std::vector<float> made;
  for (int block = 0; block < 20; ++block) {
    const auto samples = sound.render(again + samplesLong(kBlock * block), kBlock);
    made.insert(made.end(), samples.begin(), samples.end());
  }
  // Only the tone asked for after the new start: 10 ms, not a trace of the 200 ms one.
  const std::vector<Stretch> stretches = soundingStretches(made);
  ASSERT_EQ(stretches.size(), 1u);
  EXPECT_EQ(stretches[0].end - stretches[0].begin, 480);
}

// An audio the browser held back until a later gesture must not play the tones of the time in
// between when it starts: only what is still to come sounds.
TEST(PageSoundTest, AnAudioThatStartsLateSkipsTheTonesItMissed) {
  PageSound sound;
  sound.start(kKey, kRate, kBlock);
  Instant at = kKey;
  for (int tone = 0; tone < 100; ++tone) {  // 100 tones of 20 ms, 2 s in all
    sound.startTone(1000, at, milliseconds{20});
    at += milliseconds{20};
  }
  const Instant audioStarts = kKey + milliseconds{1500};
  std::vector<float> made;
  for (int block = 0; block < 60; ++block) {
    const auto samples = sound.render(audioStarts + samplesLong(kBlock * block), kBlock);
    made.insert(made.end(), samples.begin(), samples.end());
  }
  const std::vector<Stretch> stretches = soundingStretches(made);
  ASSERT_EQ(stretches.size(), 1u);
  // From the first block on: what is left of the 2 s after 1.5 s, and the lead they were laid
  // out with (three blocks and the margin).
  EXPECT_EQ(stretches[0].begin, 0);
  EXPECT_EQ(stretches[0].end, kRate / 2 + kLeadSamples);
}

// Made block after block from `from`, steadily, for `length`.
std::vector<float> blocksFrom(PageSound& sound, Instant from, Duration length) {
  std::vector<float> made;
  for (int block = 0; samplesLong(std::int64_t{kBlock} * block) < length; ++block) {
    const auto samples = sound.render(from + samplesLong(std::int64_t{kBlock} * block), kBlock);
    made.insert(made.end(), samples.begin(), samples.end());
  }
  return made;
}

// A second of silence with nothing laid out and the stream rests, so the page can stop pulling;
// the next tone starts a fresh stream and is heard whole, the lead after its first block.
TEST(PageSoundTest, RestsAfterASecondOfSilenceAndStartsAfreshForTheNextTone) {
  PageSound sound;
  sound.start(kKey, kRate, kBlock);
  sound.startTone(1000, kKey, milliseconds{100});
  blocksFrom(sound, kKey, milliseconds{1000});
  EXPECT_FALSE(sound.resting()) << "the tone ended less than a second ago";
  blocksFrom(sound, kKey + milliseconds{1000}, milliseconds{300});
  EXPECT_TRUE(sound.resting());
  const std::span<const float> resting = sound.render(kKey + milliseconds{1400}, kBlock);
  EXPECT_EQ(std::count(resting.begin(), resting.end(), 0.0f), kBlock);

  // Asked for at 5 s; the page pulls again from 5.03 s.
  const Instant later = kKey + milliseconds{5000};
  sound.startTone(2000, later, milliseconds{100});
  EXPECT_FALSE(sound.resting());
  const std::vector<float> made = blocksFrom(sound, later + milliseconds{30}, milliseconds{400});
  const std::vector<Stretch> stretches = soundingStretches(made);
  ASSERT_EQ(stretches.size(), 1u);
  EXPECT_EQ(stretches[0].begin, kLeadSamples);
  EXPECT_EQ(stretches[0].end - stretches[0].begin, kRate / 10);
}

TEST(PageSoundTest, AToneLaidOutOrSoundingKeepsTheStreamAwake) {
  PageSound sound;
  sound.start(kKey, kRate, kBlock);
  sound.startTone(500, kKey, milliseconds{3000});
  const std::vector<float> made = blocksFrom(sound, kKey, milliseconds{2500});
  EXPECT_FALSE(sound.resting());
  EXPECT_EQ(soundingStretches(made).size(), 1u);
}

TEST(PageSoundTest, EachBlockIsAsLongAsAskedFor) {
  PageSound sound;
  sound.start(kKey, kRate, kBlock);
  for (const int samples : {kBlock, 128, 4096, 0, kBlock}) {
    EXPECT_EQ(sound.render(kKey, samples).size(), static_cast<std::size_t>(samples));
  }
}

// ---- Handed over: the audio thread plays what the page gives it, ahead of need ----

// The browser's audio thread: it makes 480 frames at once every 10 ms (Chromium's bursts), the
// n-th burst `burstLate(n)` late, and plays the blocks it was handed as the page's worklet
// does: each at its frame, or as soon as it can when that has passed (never over what it
// still has to play), a block that goes on from the one before keeping to it. The game's
// thread hands over right after each tone it asks for, reading the frames made so far; its
// n-th wait ends `wakeLate(n)` late.
struct AudioThreadHabits {
  Duration startsAfter = milliseconds{3};
  std::function<Duration(int)> burstLate = [](int) { return Duration{}; };
  std::function<Duration(int)> wakeLate = [](int) { return Duration{}; };
  // The audio stands still (suspended) from the first moment to the second.
  std::optional<std::pair<Instant, Instant>> suspended = std::nullopt;
};

constexpr int kBurst = 480;

class AudioThreadTimeline final : public Clock, public ToneOutput {
 public:
  AudioThreadTimeline(PageSound& sound, AudioThreadHabits habits)
      : sound_(sound), habits_(std::move(habits)) {}

  Instant now() override { return now_; }
  void sleepUntil(Instant deadline) override {
    runUntil(std::max(deadline, now_) + habits_.wakeLate(sleeps_++));
  }
  void pass(Duration length) { runUntil(now_ + length); }

  // The game's tones go to the sound, which is handed over at once, as the page does.
  void startTone(int frequencyHz, Instant start, Duration length) override {
    asked_.push_back(now_);
    sound_.startTone(frequencyHz, start, length);
    const std::span<const float> handed = sound_.handOver(now_, now_, static_cast<double>(made_));
    if (handed.empty()) return;
    const std::int64_t frame = sound_.handedFrom();
    const bool goesOn = frame == streamEnd_;
    streamEnd_ = frame + static_cast<std::int64_t>(handed.size());
    const std::int64_t free = queued_.empty() ? made_ : queued_.rbegin()->first + 1;
    const std::int64_t at = std::max(goesOn ? frame + shift_ : frame, free);
    shift_ = at - frame;
    for (std::size_t i = 0; i < handed.size(); ++i) {
      queued_[at + static_cast<std::int64_t>(i)] = handed[i];
    }
  }

  const std::vector<float>& played() const { return played_; }
  // The moment the burst that played frame `frame` ran.
  Instant playedAt(std::int64_t frame) const {
    return bursts_.at(static_cast<std::size_t>(frame / kBurst));
  }
  const std::vector<Instant>& asked() const { return asked_; }

 private:
  Instant burstMoment(int burst) const {
    Instant moment = kKey + habits_.startsAfter + samplesLong(std::int64_t{kBurst} * burst) +
                     habits_.burstLate(burst);
    if (habits_.suspended && moment >= habits_.suspended->first) {
      moment += habits_.suspended->second - habits_.suspended->first;
    }
    return moment;
  }

  void runUntil(Instant moment) {
    for (;;) {
      const auto burst = static_cast<int>(bursts_.size());
      const Instant when = burstMoment(burst);
      if (when > moment) break;
      now_ = std::max(now_, when);
      for (int i = 0; i < kBurst; ++i, ++made_) {
        const auto found = queued_.find(made_);
        played_.push_back(found == queued_.end() ? 0.0f : found->second);
        if (found != queued_.end()) queued_.erase(found);
      }
      if (queued_.empty()) shift_ = 0;
      bursts_.push_back(when);
    }
    now_ = std::max(now_, moment);
  }

  PageSound& sound_;
  AudioThreadHabits habits_;
  Instant now_ = kKey;
  int sleeps_ = 0;
  std::int64_t made_ = 0;
  std::int64_t shift_ = 0;
  std::int64_t streamEnd_ = 0;
  std::map<std::int64_t, float> queued_;
  std::vector<float> played_;
  std::vector<Instant> bursts_;
  std::vector<Instant> asked_;
};

struct HandOverCase {
  std::string name;
  AudioThreadHabits habits;
  // How long after the key the game asks for the sweep's first tone.
  Duration sweepAfterKey;
};

void PrintTo(const HandOverCase& sweep, std::ostream* out) {
  *out << sweep.name;
}

class HandedOverSweepTest : public ::testing::TestWithParam<HandOverCase> {};

// However the audio thread's bursts fall and the game's thread is held up, within what a
// browser does on a busy machine, the sweep plays whole, its first tone within a lead and a
// burst of its request.
TEST_P(HandedOverSweepTest, TheArenaSweepPlaysWholeSoonAfterItIsAskedFor) {
  const HandOverCase& sweep = GetParam();
  PageSound sound;
  AudioThreadTimeline timeline{sound, sweep.habits};
  QueuedToneGenerator tones{timeline, timeline};
  sound.start(kKey, kRate, 0);
  const Duration lead = sound.handOverLead();
  timeline.pass(sweep.sweepAfterKey);
  for (int tone = 0; tone < kSweepTones; ++tone) {
    tones.playTone(40 + 40 * tone, 0.1);
    timeline.pass(milliseconds{1});  // drawing the next wall level
  }
  timeline.pass(milliseconds{300});

  const std::vector<float>& samples = timeline.played();
  const std::vector<Stretch> stretches = soundingStretches(samples);
  ASSERT_EQ(stretches.size(), 1u) << "the sweep broke into pieces";
  EXPECT_EQ(stretches[0].end - stretches[0].begin, kSweepTones * kSweepToneSamples);
  EXPECT_EQ(edgesIn(samples, stretches[0]), sweepEdges());
  const Duration heard = timeline.playedAt(stretches[0].begin) - timeline.asked().front();
  EXPECT_LE(heard, lead + samplesLong(kBurst) + milliseconds{5})
      << "heard " << duration_cast<microseconds>(heard).count() << " us after it was asked for";
}

INSTANTIATE_TEST_SUITE_P(
    AudioThread, HandedOverSweepTest,
    ::testing::Values(
        HandOverCase{"SteadyBursts", {}, milliseconds{100}},
        HandOverCase{"BurstsLateByTurns",
                     {.burstLate = [](int n) { return milliseconds{n % 2 == 0 ? 4 : 0}; }},
                     milliseconds{100}},
        // A busy machine: the audio thread's bursts wander by up to 6 ms and the game's thread
        // wakes 2 ms late, 8 ms now and then, falling behind the sweep's clock each time.
        HandOverCase{"ABusyMachine",
                     {.burstLate = [](int n) { return milliseconds{(n * 5) % 7}; },
                      .wakeLate = [](int n) { return microseconds{n % 11 == 10 ? 8000 : 2000}; }},
                     milliseconds{100}},
        HandOverCase{"TheGameHeldUpMidSweep",
                     {.wakeLate = [](int n) { return microseconds{n == 13 ? 10000 : 500}; }},
                     milliseconds{100}},
        // The key that made the audio also starts the sweep at once, before the audio runs.
        HandOverCase{
            "SweepAskedForBeforeTheAudioRuns", {.startsAfter = milliseconds{12}}, Duration{}},
        // The page suspended the audio at rest; the sweep's first tone resumes it, 4 ms on.
        HandOverCase{"SweepResumingASuspendedAudio",
                     {.suspended = std::pair{kKey + milliseconds{50}, kKey + milliseconds{1004}}},
                     milliseconds{1000}}),
    [](const ::testing::TestParamInfo<HandOverCase>& sweep) { return sweep.param.name; });

// A page whose thread was held up longer than the lead during one sweep lays the next one out
// further ahead, and it plays whole through the same hold-up; the lead comes back down as the
// page stays calm.
TEST(HandedOverSoundTest, AHeldUpPageLaysItsNextSweepFurtherAhead) {
  PageSound sound;
  AudioThreadTimeline timeline{
      sound, {.wakeLate = [](int n) { return microseconds{n % 33 == 5 ? 30000 : 500}; }}};
  QueuedToneGenerator tones{timeline, timeline};
  sound.start(kKey, kRate, 0);
  tones.playTone(500, 0.1);  // the audio's first sound, laid out further ahead than the rest
  timeline.pass(milliseconds{1000});
  const Duration calmLead = sound.handOverLead();
  for (int sweep = 0; sweep < 2; ++sweep) {
    timeline.pass(milliseconds{1000});
    for (int tone = 0; tone < kSweepTones; ++tone) tones.playTone(40 + 40 * tone, 0.1);
  }
  timeline.pass(milliseconds{300});
  const std::vector<Stretch> stretches = soundingStretches(timeline.played());
  ASSERT_GT(stretches.size(), 2u) << "the first sweep should break at the hold-up";
  EXPECT_EQ(stretches.back().end - stretches.back().begin, kSweepTones * kSweepToneSamples)
      << "the second sweep broke";
  EXPECT_GE(sound.handOverLead(), calmLead + milliseconds{25});

  // A minute of calm tones later, the lead is near its calm length again.
  for (int second = 0; second < 60; ++second) {
    timeline.pass(milliseconds{1000});
    tones.playTone(500, 0.1);
  }
  EXPECT_LE(sound.handOverLead(), calmLead + milliseconds{5});
}

// A tone asked for too late to follow the one before it still plays whole, straight after
// what the audio has made: the stream is never laid over samples already handed over.
TEST(HandedOverSoundTest, EachHandOverStartsWhereTheLastEndedAndNeverRepeatsASample) {
  PageSound sound;
  sound.start(kKey, kRate, 0);
  EXPECT_TRUE(sound.resting());
  // The lead of the audio's first sound, then the tone's 480 samples.
  const auto leadFrames = static_cast<std::int64_t>(
      std::llround(std::chrono::duration<double>(sound.handOverLead()).count() * kRate));
  sound.startTone(1000, kKey, milliseconds{10});
  EXPECT_FALSE(sound.resting());
  const std::span<const float> first = sound.handOver(kKey, kKey, 0);
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(sound.resting());
  // Later stretches are laid out without the audio start's extra (22 ms).
  EXPECT_LE(sound.handOverLead() + milliseconds{21},
            Duration{leadFrames * 1'000'000'000LL / kRate} + milliseconds{1});
  const std::int64_t firstEnd = sound.handedFrom() + static_cast<std::int64_t>(first.size());
  EXPECT_EQ(soundingStretches({first.begin(), first.end()}).at(0).begin, leadFrames);
  EXPECT_EQ(first.size(), static_cast<std::size_t>(leadFrames + 480));
  EXPECT_TRUE(sound.handOver(kKey + milliseconds{1}, kKey + milliseconds{1}, 48).empty())
      << "handed over twice";

  // Asked for at the first one's end on the clock, 15 ms late: it follows it back to back.
  const Instant end = kKey + milliseconds{10};
  sound.startTone(2000, end, milliseconds{10});
  const std::span<const float> second =
      sound.handOver(end + milliseconds{15}, end + milliseconds{15}, 1200);
  EXPECT_EQ(sound.handedFrom(), firstEnd);
  EXPECT_EQ(second.size(), 480u);
  EXPECT_NE(second.front(), 0.0f);
}

// After a silence the tie to the audio's frames is made afresh: a suspended audio's frames
// stood still while the clock ran on, and the next tone is laid out from the frames it reads.
TEST(HandedOverSoundTest, AfterASuspensionTheNextToneIsTiedToTheFramesReadThen) {
  PageSound sound;
  sound.start(kKey, kRate, 0);
  sound.startTone(1000, kKey, milliseconds{10});
  sound.handOver(kKey, kKey, 0);
  // Suspended at 1.5 s with 72,000 frames made; asked again at 5 s, the frames still there.
  sound.handOver(kKey + milliseconds{1500}, kKey + milliseconds{1500}, 72000);
  const Instant later = kKey + milliseconds{5000};
  sound.startTone(500, later, milliseconds{20});
  const std::span<const float> handed = sound.handOver(later, later, 72000);
  const std::vector<Stretch> stretches = soundingStretches({handed.begin(), handed.end()});
  ASSERT_EQ(stretches.size(), 1u);
  const auto leadFrames = static_cast<std::int64_t>(
      std::llround(std::chrono::duration<double>(sound.handOverLead()).count() * kRate));
  EXPECT_EQ(sound.handedFrom() + stretches[0].begin, 72000 + leadFrames);
  EXPECT_EQ(stretches[0].end - stretches[0].begin, 960);
}

// A tone a while after the last one ended is handed over without the silence the audio has
// made meanwhile: it sounds the lead after its request, not the gap later.
TEST(HandedOverSoundTest, ASilenceThatHasPassedIsNotHandedOver) {
  PageSound sound;
  sound.start(kKey, kRate, 0);
  // The stream's lead, the audio start's: a tone 300 ms on belongs to the same stream.
  const auto leadFrames = static_cast<std::int64_t>(
      std::llround(std::chrono::duration<double>(sound.handOverLead()).count() * kRate));
  sound.startTone(1000, kKey, milliseconds{10});
  sound.handOver(kKey, kKey, 0);
  const Instant later = kKey + milliseconds{300};
  sound.startTone(2000, later, milliseconds{10});
  const std::span<const float> handed = sound.handOver(later, later, 300 * 48);
  ASSERT_EQ(handed.size(), static_cast<std::size_t>(leadFrames + 480));
  EXPECT_EQ(sound.handedFrom(), 300 * 48);
  EXPECT_EQ(soundingStretches({handed.begin(), handed.end()}).at(0).begin, leadFrames);
}

TEST(HandedOverSoundTest, NothingIsHandedOverBeforeTheStartOrAfterTheStop) {
  PageSound sound;
  sound.startTone(1000, kKey, milliseconds{10});
  EXPECT_TRUE(sound.handOver(kKey, kKey, 0).empty());
  sound.start(kKey, kRate, 0);
  sound.startTone(1000, kKey, milliseconds{10});
  sound.stop();
  EXPECT_FALSE(sound.running());
  EXPECT_TRUE(sound.handOver(kKey, kKey, 0).empty());
  // Nor does a handed-over stream give blocks to a pull.
  sound.start(kKey, kRate, 0);
  sound.startTone(1000, kKey, milliseconds{10});
  const std::span<const float> pulled = sound.render(kKey + milliseconds{20}, kBlock);
  EXPECT_EQ(std::count(pulled.begin(), pulled.end(), 0.0f), kBlock);
  EXPECT_FALSE(sound.handOver(kKey + milliseconds{20}, kKey + milliseconds{20}, 960).empty());
}

}  // namespace
}  // namespace korva
