// A whole session as a follower plays it from the confirmed log alone, on the one session loop:
// the title until the log says it ended, the digit glyphs, each round followed, the flash, and
// each report until the log says its wait is over; the session ends where the log's session
// ends (Escape on some machine, the host's last round). What a session server plays for each
// of its sessions; a network machine follows the rounds it does not play through its own
// steps (network_steps.h), which share the followed round.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/confirmed_log.h"
#include "net/followed_round.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "replay/recorder.h"
#include "session/session.h"

namespace korva {

// The keyboard of a followed session's waits: a wait ends once the log says it is over, as if a
// key had been pressed then; in a round no key is typed here. The follower's game plays on it.
class FollowedWaits final : public Keyboard {
 public:
  FollowedWaits(const ConfirmedLog& log, Clock& waits) : log_(log), waits_(waits) {}

  // The wait under way: 0 the title, r the report after round r; none in a round.
  void openWait(std::uint32_t wait) { wait_ = wait; }
  void closeWait() { wait_.reset(); }

  std::string pollKey() override;
  void waitKey() override { waitForTheEnd(); }
  void waitForTypedKey() override { waitForTheEnd(); }
  void discardTypedKeys() override {}

 private:
  void waitForTheEnd();

  const ConfirmedLog& log_;
  Clock& waits_;
  std::optional<std::uint32_t> wait_;
};

class FollowerSteps final : public SessionSteps {
 public:
  // `follower`'s game plays on `waits` as its keyboard. When the log can grow no more (the
  // session ended where the follower stands: its waits throw NetworkBrokeOff), the followed
  // session ends there too, and `stoppedLines` is told the line of a round it ends inside, as a
  // replay of the recording prints it.
  FollowerSteps(Follower& follower, FollowedWaits& waits,
                std::function<void(const std::string&)> stoppedLines = {});

  SessionStepResult showTitle(Game& game) override;
  SessionStepResult loadDigitGlyphs(Game& game) override;
  SessionStepResult playRound(Game& game) override;
  SessionStepResult flashArena(Game& game) override;
  SessionStepResult showRoundReport(Game& game) override;

  // The round under way or last played.
  std::uint32_t round() const { return round_; }

 private:
  Follower& follower_;
  FollowedWaits& waits_;
  std::function<void(const std::string&)> stoppedLines_;
  std::uint32_t round_ = 0;
};

// How a whole followed session is played, besides its log.
struct FollowedSession {
  // Searched in order for the digit files; none means the working directory.
  std::vector<std::filesystem::path> glyphFolders{};
  Recorder* recorder = nullptr;  // none: nothing is recorded
  // Each round's line, as headless runs print them.
  std::function<void(const std::string&)> roundLine{};
  // Told the follower's checks as they fall due, to compare with the machines'.
  std::function<void(const Check&)> checks{};
  // The earliest moment a round's step is shown (see Follower); none: at once.
  std::function<std::optional<Instant>(const Start& start, long step)> showAt{};
};

// Plays the whole session `log` holds on `machine`, from its title to its end, and returns how
// it ended. The machine's clock sleeps wherever the follower waits for the log to grow: the log
// grows there (by the network the clock looks after, or by a test's or a server's own hand).
// A stop of the program is thrown through, the recording ended where a replay reaches it. The
// session is played on `state`, which `machine` was opened showing.
SessionEnding followSession(Machine& machine, PlayState& state, const ConfirmedLog& log,
                            const FollowedSession& how);

}  // namespace korva
