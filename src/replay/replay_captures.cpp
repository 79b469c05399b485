// Keeping and restoring a replay's captures.
#include "replay/replay_captures.h"

#include <cassert>

namespace korva {

void ReplayCaptures::keep(long at, const Game& game, const SeededChance& chance) {
  if (has(at)) return;
  auto kept = std::make_unique<Capture>();
  korva::capture(game, chance, kept->rest);
  kept->picture.pack(kept->rest.frame);
  kept->picture.trim();
  // Only the packed picture is kept.
  kept->rest.frame = Framebuffer{};
  bytes_ += sizeof(Capture) + kept->picture.bytes() - sizeof(PackedPicture);
  captures_.emplace(at, std::move(kept));
}

std::optional<long> ReplayCaptures::latestAtOrBefore(long at) const {
  auto after = captures_.upper_bound(at);
  if (after == captures_.begin()) return std::nullopt;
  return std::prev(after)->first;
}

void ReplayCaptures::restore(long at, Game& game, SeededChance& chance) {
  const auto found = captures_.find(at);
  assert(found != captures_.end());
  const Capture& capture = *found->second;
  scratch_.round = capture.rest.round;
  scratch_.session = capture.rest.session;
  scratch_.generator = capture.rest.generator;
  capture.picture.unpackInto(scratch_.frame);
  korva::restore(game, chance, scratch_);
}

}  // namespace korva
