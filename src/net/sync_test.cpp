// Playing steps straight and with rollbacks, for the sync test.
#include "net/sync_test.h"

#include <cassert>

namespace korva {
namespace {

int placeOf(long step) {
  return static_cast<int>(step % kSnapshotCount);
}

}  // namespace

std::vector<std::uint64_t> playStraight(RollbackGame& game, const InputsOfStep& inputs,
                                        long steps) {
  std::vector<std::uint64_t> checksums;
  checksums.reserve(static_cast<std::size_t>(steps));
  for (long step = 0; step < steps; ++step) {
    game.advance(inputs(step));
    checksums.push_back(game.liveChecksum());
  }
  return checksums;
}

std::optional<SyncBreak> playRollingBack(RollbackGame& game, const InputsOfStep& inputs,
                                         const std::vector<std::uint64_t>& straight,
                                         long distance) {
  assert(distance >= 1 && distance <= kMostRollbackWindow);
  const long steps = static_cast<long>(straight.size());
  // Saves before the step and plays it, as the rollback does every time it plays a step.
  const auto play = [&](long step) -> std::optional<SyncBreak> {
    game.save(placeOf(step));
    game.advance(inputs(step));
    const std::uint64_t now = game.liveChecksum();
    const std::uint64_t then = straight[static_cast<std::size_t>(step)];
    if (now != then) return SyncBreak{step, then, now};
    return std::nullopt;
  };
  for (long step = 0; step < steps; ++step) {
    if (auto parted = play(step)) return parted;
    if ((step + 1) % distance != 0) continue;
    const long from = step + 1 - distance;
    game.load(placeOf(from));
    for (long again = from; again <= step; ++again) {
      if (auto parted = play(again)) return parted;
    }
  }
  return std::nullopt;
}

}  // namespace korva
