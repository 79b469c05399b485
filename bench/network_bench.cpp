// What network play costs: taking a round back and playing it again, a step with its state
// saved for that, and the traffic a machine sends while keys are typed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "net/key_code.h"
#include "net/random_keys.h"
#include "net/rollback.h"
#include "round/round.h"
#include "support/network_rig.h"
#include "support/rollback_machine.h"

namespace korva {
namespace {

using namespace std::chrono_literals;

// The deepest rollback that must stay cheap: the other machine's key for the step 25 steps
// back turns out to be a turn, so the state before it is taken back and all 25 played again.
void BM_RollbackOf25Steps(benchmark::State& state) {
  constexpr long kDepth = 25;
  RollbackMachine machine(7);
  const KeyCode turn = roundKeyCode(SteeringKeyTable[4].text);
  long taken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    machine.newRound();
    for (long step = 0; step < kDepth; ++step) machine.rollback.advance(kNoKey);
    for (long step = 0; step < kDepth; ++step) {
      machine.rollback.addKey(2, step, step == 0 ? turn : kNoKey);
    }
    state.ResumeTiming();
    taken += machine.rollback.correct();
  }
  if (taken != kDepth * static_cast<long>(state.iterations())) {
    state.SkipWithError("a rollback took back fewer steps than asked");
  }
}
BENCHMARK(BM_RollbackOf25Steps)->Unit(benchmark::kMicrosecond);

// One step as the round plays it in a network session: the state saved, then the step.
void BM_StepWithSnapshot(benchmark::State& state) {
  RollbackMachine machine(11);
  long step = 0;
  for (auto _ : state) {
    if (machine.rollback.ending()) {
      state.PauseTiming();
      machine.newRound();
      step = 0;
      state.ResumeTiming();
    }
    machine.rollback.advance(kNoKey);
    // The other machine's keys keep up, so the window never closes.
    machine.rollback.addKey(2, step++, kNoKey);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepWithSnapshot)->Unit(benchmark::kMicrosecond);

// Four machines typing random keys over steady links for some rounds on virtual time: the bytes
// each sends a second, packet headers included, as kilobits a second.
void BM_TrafficWhileKeysAreTyped(benchmark::State& state) {
  double mostKbits = 0;
  double meanKbits = 0;
  for (auto _ : state) {
    NetworkRig rig(3, LinkConditions{0, 0, 20ms, 40ms}, 10);
    rig.addHost().randomKeys = 1;
    for (std::uint64_t seed = 2; seed <= 4; ++seed) rig.addJoiner().randomKeys = seed;
    if (!rig.run(1h)) state.SkipWithError("the session did not end");
    const double seconds = std::chrono::duration<double>(rig.world.now() - Instant{}).count();
    mostKbits = 0;
    meanKbits = 0;
    for (const auto& machine : rig.machines) {
      const double kbits =
          static_cast<double>(machine->endpoint->totals().bytesSent) * 8 / 1000 / seconds;
      mostKbits = std::max(mostKbits, kbits);
      meanKbits += kbits / static_cast<double>(rig.machines.size());
    }
  }
  state.counters["host_kbit_s"] = mostKbits;
  state.counters["mean_kbit_s"] = meanKbits;
}
BENCHMARK(BM_TrafficWhileKeysAreTyped)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace korva
