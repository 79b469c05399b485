// How a machine plays a round of a network game: its rollback window and input delay, and the
// bounds both are kept within, which the messages and the rollback share.
#pragma once

namespace korva {

// A machine plays at most its window's steps past the last one whose keys all machines have:
// past it, it waits rather than guess further. The window is sized for each round from the
// links' round trips, within these bounds (0.3 to 0.8 s of steps).
inline constexpr long kLeastRollbackWindow = 30;
inline constexpr long kMostRollbackWindow = 80;
// A machine's own key may be played this many steps after it was typed, at most (80 ms), so the
// others have it that much sooner.
inline constexpr long kMostInputDelay = 8;

// How this machine plays a round: how many steps past the agreed ones it may go, and how many
// steps after a poll its own key is played.
struct RoundPace {
  long window = kLeastRollbackWindow;
  long inputDelay = 0;
  friend bool operator==(const RoundPace&, const RoundPace&) = default;
};

}  // namespace korva
