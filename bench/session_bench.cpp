// Speed of a whole headless session as `korva --headless --rounds 1000` plays it: the title,
// every round's arena, steps and settlement, the flash, the report, and each round's line with
// its state checksum. Counted in round steps, so it compares with BM_WholeRound.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "core/game.h"
#include "platform/chance.h"
#include "platform/display.h"
#include "platform/headless/immediate_presentation.h"
#include "platform/headless/unattended_keyboard.h"
#include "platform/headless/virtual_clock.h"
#include "platform/program_control.h"
#include "platform/silent_tones.h"
#include "replay/session_runs.h"
#include "support/headless_game.h"

namespace korva {
namespace {

// The headless program's own services, the committed glyphs, and a fixed seed.
struct HeadlessSession {
  PlayState play;
  SilentTones tones;
  VirtualClock clock;
  ImmediatePresentation presentation;
  UnattendedKeyboard keyboard;
  SeededChance chance{play.generator, 1};
  Game game{.play = play,
            .keyboard = keyboard,
            .tones = tones,
            .chance = chance,
            .clock = clock,
            .presentation = presentation,
            .glyphFolders = {committedAssetsFolder()}};
};

void BM_WholeHeadlessSession(benchmark::State& state) {
  const long rounds = state.range(0);
  std::int64_t steps = 0;
  std::uint64_t lastLineLength = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<HeadlessSession>();
    NoStepKeys keys;
    state.ResumeTiming();
    Game& game = session->game;
    try {
      runRecordedSession(
          game, session->chance, keys, nullptr,
          [&](const std::string& line) {
            steps += game.play.round.steps;
            lastLineLength = line.size();
          },
          rounds);
    } catch (const ProgramExit& exit) {
      if (exit.status != 0) state.SkipWithError("the session ended with an error");
    }
  }
  benchmark::DoNotOptimize(lastLineLength);
  state.counters["steps"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  state.counters["steps/round"] = benchmark::Counter(
      static_cast<double>(steps) / static_cast<double>(rounds), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeHeadlessSession)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korva
