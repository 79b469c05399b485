// A recorded session as values: the seed, how each wait ended, and per round the keys applied
// at their steps with the state's checksum after them. Its file form is in recording_file.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korva {

// How a title or report wait ended: a key after so many seconds, or the session itself (the
// window's close button or a signal; Escape is just a key there).
struct WaitEnding {
  bool quit = false;
  double seconds = 0;
  friend bool operator==(const WaitEnding&, const WaitEnding&) = default;
};

// A step that applied round keys (steering keys or Escape), in the order it applied them: one,
// or one from each machine of a network session.
struct RecordedStep {
  long step = 0;
  std::vector<std::string> keys;
  // The low 32 bits of the state checksum after the step; none for a step that Escape ended,
  // Escape being its last key.
  std::optional<std::uint32_t> checkAfter;
  friend bool operator==(const RecordedStep&, const RecordedStep&) = default;
};

// Riders handed back to the computer pilot at the start of a step, before its keys: in a
// network session, the riders of a machine that left.
struct RecordedRelease {
  long step = 0;
  std::vector<int> riders;  // rising
  friend bool operator==(const RecordedRelease&, const RecordedRelease&) = default;
};

// Where inside a round that was not played out the session ended.
enum class RoundStop {
  // Between steps: at the start of step `steps`, before its keys (or inside it, by Escape).
  InSteps,
  // Before its first step, while its arena went up: `checksum` is the state as the round began,
  // before anything was drawn, since how far the drawing got depends on the clock.
  ArenaDrawing,
  // After its last step, while it was settled (the winner's bonus counting up): `checksum` is
  // the state after the last step, since how far the count got depends on the clock.
  Settlement,
};

struct RecordedRound {
  std::vector<RecordedStep> keyed;        // in step order
  std::vector<RecordedRelease> released;  // in step order
  // The round's steps and the checksum at its end: after settlement when it was played out,
  // or where the session ended inside it.
  long steps = 0;
  std::uint64_t checksum = 0;
  bool finished = false;                     // played out; otherwise the session ended inside it
  RoundStop stoppedAt = RoundStop::InSteps;  // where, when not finished
  // After a finished round: how its report wait ended; nothing while it is still to come (or
  // when the program stopped before it ended).
  std::optional<WaitEnding> report;
  friend bool operator==(const RecordedRound&, const RecordedRound&) = default;
};

struct Recording {
  std::string gameVersion;
  // Taken as the first round begins: none when the session ended at the title.
  std::optional<std::uint64_t> seed;
  WaitEnding title;
  std::vector<RecordedRound> rounds;
  friend bool operator==(const Recording&, const Recording&) = default;
};

// The longest a replay lets a recorded wait last.
inline constexpr double kLongestReplayedWait = 3.0;

}  // namespace korva
