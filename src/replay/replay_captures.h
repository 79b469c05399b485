// Captures of a replay's play state at places along it (each round's start and every few
// seconds of its steps), kept small, so that any place is reached by restoring the nearest
// capture before it and playing the few steps between.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>

#include "core/play_state.h"
#include "platform/packed_picture.h"

namespace korva {

class ReplayCaptures {
 public:
  // A round's steps are captured at every multiple of this: two seconds of play, so a seek
  // plays at most this many steps after its restore.
  static constexpr long kSpacing = 200;

  // Keeps `state` as that of place `at`; a place already kept is kept as it was.
  void keep(long at, const PlayState& state);
  bool has(long at) const { return captures_.contains(at); }
  // The place of the latest capture at or before `at`, if any.
  std::optional<long> latestAtOrBefore(long at) const;
  // Puts the capture of place `at` (one that is kept) back into the live state: the next step
  // plays as it did from that place.
  void restore(long at, PlayState& live);

  std::size_t count() const { return captures_.size(); }
  // What they take in memory, all told.
  std::size_t bytes() const { return bytes_; }

 private:
  struct Capture {
    PackedPicture picture;
    PlayState rest;  // all of the state but its picture, which is the packed one
  };
  std::map<long, std::unique_ptr<Capture>> captures_;
  std::size_t bytes_ = 0;
  // Where a capture is unpacked before it is restored, kept so a seek makes no new room.
  PlayState scratch_;
};

}  // namespace korva
