// The keys of a replay's viewer and what each asks of the replay: Space pauses and goes on,
// Left and Right go back and on five seconds (with Shift a whole round), comma and period a
// step while paused, [ and ] halve and double the speed, Home goes to the start, Escape ends.
// Also the one line a window shows over the foot of the picture while paused or seeking.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "replay/replay_timeline.h"

namespace korva {

enum class ViewerCommand {
  PauseOrGo,
  SkipBack,
  SkipForward,
  RoundBack,
  RoundForward,
  StepBack,
  StepForward,
  Slower,
  Faster,
  ToStart,
  End,
};

// The command a key text gives; nothing for every other key.
std::optional<ViewerCommand> viewerCommandFor(std::string_view key);

// How fast a replay plays: a power of two from 1/4 to 16 times as it was played.
inline constexpr int kSlowestSpeed = -2;
inline constexpr int kFastestSpeed = 4;

struct ViewerSettings {
  bool paused = false;
  int speed = 0;  // the power of two
  friend bool operator==(const ViewerSettings&, const ViewerSettings&) = default;
};

// How many times as fast as it was played: 0.25 .. 16.
double speedFactor(int speed);
// "1/4X" .. "16X".
std::string speedText(int speed);

// What a command does at place `at`: the settings change, and perhaps a place to go to.
struct ViewerMove {
  std::optional<long> goTo;
  bool ends = false;
};
ViewerMove applyCommand(ViewerCommand command, ViewerSettings& settings,
                        const ReplayTimeline& timeline, long at);

// "PAUSED  1:23.45 / 4:56.00  ROUND 3 OF 12  1X", with a gauge of how far the place is.
std::string viewerBar(const ViewerSettings& settings, const ReplayTimeline& timeline, long at);

}  // namespace korva
