// The per-round line.
#include "replay/round_line.h"

#include "session/state_checksum.h"

namespace korva {

std::string roundLine(long round, long steps, bool finished, const GameSession& session,
                      std::uint64_t checksum) {
  std::string line = "round " + std::to_string(round) + " steps " + std::to_string(steps) + " ";
  if (!finished) {
    line += "stopped";
  } else if (session.roundWinner == kNoRider) {
    line += "draw";
  } else {
    line += "winner " + std::to_string(session.roundWinner);
  }
  line += " scores";
  for (int p = 1; p <= kRiderCount; ++p) line += " " + std::to_string(session.score[p]);
  return line + " checksum " + checksumText(checksum);
}

}  // namespace korva
