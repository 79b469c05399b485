// The per-round line.
#include "replay/round_line.h"

#include "session/state_checksum.h"

namespace korva {
namespace {

// Joins a round's number, steps, ending, scores and checksum into one line of text with no
// newline; both public forms supply just the ending, so their fields keep the same order.
std::string line(long round, long steps, const std::string& ending, const GameSession& session,
                 std::uint64_t checksum) {
  std::string text =
      "round " + std::to_string(round) + " steps " + std::to_string(steps) + " " + ending;
  text += " scores";
  for (int p = 1; p <= kRiderCount; ++p) text += " " + std::to_string(session.score[p]);
  return text + " checksum " + checksumText(checksum);
}

}  // namespace

std::string roundLine(long round, long steps, const GameSession& session, std::uint64_t checksum) {
  // A draw adds one word and a win two, so the scores start a word later after "winner 2" than
  // after "draw".
  const std::string winner =
      session.roundWinner == kNoRider ? "draw" : "winner " + std::to_string(session.roundWinner);
  return line(round, steps, winner, session, checksum);
}

std::string stoppedRoundLine(long round, long steps, const GameSession& session,
                             std::uint64_t checksum) {
  return line(round, steps, "stopped", session, checksum);
}

}  // namespace korva
