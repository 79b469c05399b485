// A watched replay's seeking, on a recording of half an hour of computer-only rounds: how long a
// seek to a place at random takes until that place's picture stands ready (the restore of the
// nearest capture and the steps from it, as the viewer does them), how long the scout takes to
// check the whole recording and leave its captures, and what the captures take in memory. And
// the length of the link that carries a recording of 1, 5 and 20 rounds with keys.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <variant>

#include "app/share_link.h"
#include "core/game.h"
#include "net/random_keys.h"
#include "platform/chance.h"
#include "platform/display.h"
#include "platform/headless/immediate_presentation.h"
#include "platform/headless/scripted_keyboard.h"
#include "platform/headless/unattended_keyboard.h"
#include "platform/headless/virtual_clock.h"
#include "platform/silent_tones.h"
#include "replay/recorder.h"
#include "replay/recording_file.h"
#include "replay/replay_captures.h"
#include "replay/replay_scout.h"
#include "replay/replay_timeline.h"
#include "replay/replay_viewer.h"
#include "replay/session_runs.h"
#include "support/headless_game.h"
#include "support/scratch_folder.h"

namespace korva {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Rounds recorded by a headless session on the given keys: a computer-only one, or one where
// keys are typed as network play's random keys type them (one in 25 steps on average).
Recording recordedRounds(long rounds, StepKeys& keys, std::uint64_t seed) {
  ScratchFolder folder("bench");
  const auto file = folder / "rounds.korva";
  {
    PlayState play;
    UnattendedKeyboard keyboard;
    SilentTones tones;
    VirtualClock clock;
    ImmediatePresentation presentation;
    SeededChance chance(play.generator, seed);
    Game game{play, keyboard, tones, chance, clock, presentation, {committedAssetsFolder()}};
    Recorder recorder(file, "1.0.0");
    runRecordedSession(
        game, chance, keys, &recorder, [](const std::string&) {}, rounds);
  }
  return std::get<Recording>(readRecordingFile(file));
}

// About half an hour of play: 125 computer-only rounds of the seed used here come to 30.3
// minutes of steps.
const Recording& halfAnHour() {
  static const Recording recording = [] {
    NoStepKeys keys;
    return recordedRounds(125, keys, 7);
  }();
  return recording;
}

class WatchedMachine final : public Machine {
 public:
  Keyboard& keyboard() override { return keys; }
  Clock& clock() override { return time; }
  Presentation& presentation() override { return screen; }
  ToneGenerator& tones() override { return silent; }
  ToneOutput* sound() override { return nullptr; }
  bool attended() const override { return true; }
  SeekBar* seekBar() override { return bar; }

  ScriptedKeyboard keys;
  VirtualClock time;
  ImmediatePresentation screen;
  SilentTones silent;
  SeekBar* bar = nullptr;
  PlayState play;
  SeededChance chance{play.generator};
};

// Picks a place at random each iteration, once the replay has been checked through, and times
// each seek from the pick until the viewer stands paused at the place.
class TimingBar final : public SeekBar {
 public:
  TimingBar(benchmark::State& state, WatchedMachine& machine, long last)
      : state_(state), machine_(machine), places_(0, last) {}

  void showLength(long, std::span<const Mark>) override {}
  void showChecked(long through) override { checked_ = through == places_.b(); }
  void showPlace(const Place& place) override {
    if (!picked_ || !place.paused || !place.settled || place.at != *picked_) return;
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - start_).count();
    state_.SetIterationTime(seconds);
    worst = std::max(worst, seconds);
    picked_.reset();
  }
  std::optional<long> takePick() override {
    if (!checked_ || picked_ || done_) return std::nullopt;
    if (!state_.KeepRunning()) {
      done_ = true;
      machine_.keys.typeNow(keys::kEscape);
      return std::nullopt;
    }
    picked_ = places_(random_);
    start_ = SteadyClock::now();
    return picked_;
  }
  void close() override {}
  double worst = 0;

 private:
  benchmark::State& state_;
  WatchedMachine& machine_;
  std::uniform_int_distribution<long> places_;
  std::mt19937 random_{2029};
  bool checked_ = false;
  bool done_ = false;
  std::optional<long> picked_;
  SteadyClock::time_point start_;
};

void BM_SeekInHalfAnHourOfReplay(benchmark::State& state) {
  const Recording& recording = halfAnHour();
  const ReplayTimeline timeline(recording);
  WatchedMachine machine;
  machine.chance.useSeed(*recording.seed);
  TimingBar bar(state, machine, timeline.last());
  machine.bar = &bar;
  machine.keys.press(" ");
  watchReplay(machine, machine.play, machine.chance, {committedAssetsFolder()}, recording, {});
  state.counters["places"] = static_cast<double>(timeline.length());
  state.counters["minutes"] = static_cast<double>(timeline.length()) / 100.0 / 60.0;
  state.counters["worstMs"] = bar.worst * 1000.0;
}
BENCHMARK(BM_SeekInHalfAnHourOfReplay)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

void BM_ScoutChecksHalfAnHourOfReplay(benchmark::State& state) {
  const Recording& recording = halfAnHour();
  const ReplayTimeline timeline(recording);
  HeadlessGame digits(committedAssetsFolder());
  digits.run([](Game& game) { GameSteps().loadDigitGlyphs(game); });
  std::size_t bytes = 0;
  std::size_t captures = 0;
  for (auto _ : state) {
    ReplayCaptures kept;
    ReplayScout scout(recording, timeline, digits.game.digits, kept, {});
    scout.finish();
    if (!scout.outcome() || scout.outcome()->status != 0) state.SkipWithError("the replay parted");
    bytes = kept.bytes();
    captures = kept.count();
  }
  state.counters["captures"] = static_cast<double>(captures);
  state.counters["captureMB"] = static_cast<double>(bytes) / 1e6;
  state.counters["minutes"] = static_cast<double>(timeline.length()) / 100.0 / 60.0;
}
BENCHMARK(BM_ScoutChecksHalfAnHourOfReplay)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keys at random steps, as network play's --random-keys types them.
class RandomStepKeys final : public StepKeys {
 public:
  explicit RandomStepKeys(std::uint64_t seed) : keyboard_(seed) {}
  std::vector<std::string> keysForStep(long) override {
    std::string key = keyboard_.pollKey();
    if (key.empty()) return {};
    return {std::move(key)};
  }

 private:
  RandomKeys keyboard_;
};

void BM_LinkOfKeyedRounds(benchmark::State& state) {
  RandomStepKeys keys(11);
  const Recording recording = recordedRounds(state.range(0), keys, 11);
  std::size_t length = 0;
  for (auto _ : state) {
    length = shareLink("http://127.0.0.1:8000/", recording).size();
    benchmark::DoNotOptimize(length);
  }
  std::size_t keyed = 0;
  long steps = 0;
  for (const RecordedRound& round : recording.rounds) {
    keyed += round.keyed.size();
    steps += round.steps;
  }
  state.counters["linkChars"] = static_cast<double>(length);
  state.counters["fileBytes"] = static_cast<double>(recordingText(recording).size());
  state.counters["keyedSteps"] = static_cast<double>(keyed);
  state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_LinkOfKeyedRounds)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korva
