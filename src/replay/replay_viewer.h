// A replay a player watches and steers, in a window or a page: the viewer's keys (and the page's
// seek bar) pause it, speed it up or slow it down, step it and take it to any place, exactly:
// a place is reached by restoring the scout's nearest capture before it and playing the steps
// between unseen and unheard, so its picture, readouts, sounds and checksums are those of
// playing straight through. The scout checks the recording ahead as a headless replay does and
// tells each round's line once, in order.
#pragma once

#include <filesystem>
#include <vector>

#include "core/play_state.h"
#include "platform/chance.h"
#include "platform/machine.h"
#include "replay/recording.h"
#include "replay/session_runs.h"

namespace korva {

// Plays `recording` on `play` (the state `machine` shows, its pilot drawing from `chance`) with
// the machine's services, its digit files found in `glyphFolders`, until it ends, the player ends
// it (Escape: status 0, as far as the lines had got), or the machine stops the program (a
// ProgramExit, thrown on). Each round's line goes to `lines`. Ended at its end, the outcome is the
// headless replay's: its status and where it parted from its file.
ReplayOutcome watchReplay(Machine& machine, PlayState& play, SeededChance& chance,
                          const std::vector<std::filesystem::path>& glyphFolders,
                          const Recording& recording, RoundLineSink lines);

}  // namespace korva
