// Keeping and restoring a replay's captures.
#include "replay/replay_captures.h"

#include <cassert>

namespace korva {

void ReplayCaptures::keep(long at, const PlayState& state) {
  if (has(at)) return;
  auto kept = std::make_unique<Capture>();
  state.capture(kept->rest);
  kept->picture.pack(kept->rest.display.frame);
  kept->picture.trim();
  // Only the packed picture is kept.
  kept->rest.display.frame = Framebuffer{};
  bytes_ += sizeof(Capture) + kept->picture.bytes() - sizeof(PackedPicture);
  captures_.emplace(at, std::move(kept));
}

std::optional<long> ReplayCaptures::latestAtOrBefore(long at) const {
  auto after = captures_.upper_bound(at);
  if (after == captures_.begin()) return std::nullopt;
  return std::prev(after)->first;
}

void ReplayCaptures::restore(long at, PlayState& live) {
  const auto found = captures_.find(at);
  assert(found != captures_.end());
  const Capture& capture = *found->second;
  // All of it but the picture, then the picture unpacked in its place.
  capture.rest.capture(scratch_);
  capture.picture.unpackInto(scratch_.display.frame);
  live.restore(scratch_);
}

}  // namespace korva
