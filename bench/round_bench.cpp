// Speed of whole headless rounds flown by the pilot, with every pixel read and write and every
// score readout the round makes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "core/colour_table.h"
#include "round/round.h"
#include "session/session.h"
#include "support/headless_game.h"

namespace korva {
namespace {

struct BenchGlyphs {
  DigitCells digits;
  bool committed = false;
};

// The committed glyphs when they load, so readouts draw real digits; none otherwise.
const BenchGlyphs& benchGlyphs() {
  static const BenchGlyphs loaded = [] {
    HeadlessGame h(committedAssetsFolder());
    const RunEnd end = h.run([](Game& g) { GameSteps{}.loadDigitGlyphs(g); });
    if (end.exitStatus || end.scriptExhausted) return BenchGlyphs{};
    return BenchGlyphs{h.game.digits, true};
  }();
  return loaded;
}

void labelGlyphs(benchmark::State& state) {
  state.SetLabel(benchGlyphs().committed ? "committed glyphs" : "no glyphs");
}

std::unique_ptr<HeadlessGame> freshGame(std::uint64_t seed) {
  auto h = std::make_unique<HeadlessGame>(std::filesystem::path{}, seed);
  h->display.setMode(DisplayMode::Graphics640x480);
  applyColourTable(h->display.frame);
  h->game.digits = benchGlyphs().digits;
  return h;
}

// The step loop alone, unpaced: what a round costs beyond its set-up.
void BM_RoundSteps(benchmark::State& state) {
  std::uint64_t seed = 1;
  std::int64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto h = freshGame(seed++);
    setUpRound(h->game);
    state.ResumeTiming();
    while (playStep(h->game, "") == StepOutcome::RoundGoesOn) ++steps;
    ++steps;
    state.PauseTiming();
    h.reset();
    state.ResumeTiming();
  }
  state.counters["steps"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  labelGlyphs(state);
  state.counters["steps/round"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RoundSteps)->Unit(benchmark::kMillisecond);

// A whole round as the session plays it: arena, paced steps on the virtual clock, settlement.
void BM_WholeRound(benchmark::State& state) {
  std::uint64_t seed = 1;
  std::int64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto h = freshGame(seed++);
    state.ResumeTiming();
    playRound(h->game);
    state.PauseTiming();
    steps += h->keyboard.polls();
    h.reset();
    state.ResumeTiming();
  }
  labelGlyphs(state);
  state.counters["steps"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeRound)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korva
