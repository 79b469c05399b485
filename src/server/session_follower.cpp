// The session's game on its own thread.
#include "server/session_follower.h"

#include <exception>
#include <utility>

#include "platform/headless/headless_machine.h"
#include "platform/program_control.h"
#include "replay/recorder.h"
#include "replay/session_runs.h"

namespace korva {

SessionFollower::SessionFollower(FollowerSetup setup)
    : game_([this, setup = std::move(setup)] { run(setup); }) {}

SessionFollower::~SessionFollower() {
  if (!fed_) tell(FollowedEnd{"the session ended"});
  hand();
  game_.join();
}

void SessionFollower::tell(Followed item) {
  if (std::holds_alternative<FollowedEnd>(item)) {
    if (fed_) return;
    fed_ = true;
  }
  told_.push_back(std::move(item));
}

void SessionFollower::hand() {
  if (told_.empty()) return;
  bool wasEmpty = false;
  {
    const std::lock_guard hold(lock_);
    wasEmpty = feed_.empty();
    // A game that has ended takes nothing more.
    if (!finished_) {
      for (Followed& item : told_) feed_.push_back(std::move(item));
    }
  }
  told_.clear();
  // A game with something still to take is not waiting.
  if (wasEmpty) handed_.notify_one();
}

Followed SessionFollower::next() {
  std::unique_lock hold(lock_);
  handed_.wait(hold, [&] { return !feed_.empty(); });
  Followed item = std::move(feed_.front());
  feed_.pop_front();
  return item;
}

std::vector<Check> SessionFollower::takeChecks() {
  const std::lock_guard hold(lock_);
  return std::exchange(checks_, {});
}

std::vector<std::string> SessionFollower::takeLines() {
  const std::lock_guard hold(lock_);
  return std::exchange(lines_, {});
}

std::vector<std::string> SessionFollower::takeNotes() {
  const std::lock_guard hold(lock_);
  return std::exchange(notes_, {});
}

bool SessionFollower::finished() const {
  const std::lock_guard hold(lock_);
  return finished_;
}

void SessionFollower::run(const FollowerSetup& setup) {
  const auto note = [this](const std::string& line) {
    const std::lock_guard hold(lock_);
    notes_.push_back(line);
  };
  try {
    std::optional<Recorder> recorder;
    if (setup.recording) {
      try {
        recorder.emplace(*setup.recording, setup.gameVersion);
        recorder->checkWritable();
        recorder->tellFailuresTo(note);
      } catch (const RecordingNotWritten& failure) {
        note(failure.what());
        recorder.reset();
      }
    }
    // Unpaced: its clock jumps to every deadline, and its report waits end at the feed's word.
    HeadlessMachine machine;
    Game game{machine.display, machine.keyboard(),     machine.tones(),   machine.chance,
              machine.clock(), machine.presentation(), setup.glyphFolders};
    const auto line = [this](const std::string& text) {
      const std::lock_guard hold(lock_);
      lines_.push_back(text);
    };
    Recorder* recording = recorder ? &*recorder : nullptr;
    FollowerSteps steps(
        *this, machine.chance,
        [this](const Check& check) {
          const std::lock_guard hold(lock_);
          checks_.push_back(check);
        },
        recording, line);
    runRecordedSteps(game, machine.chance, steps, recording, line, std::nullopt);
  } catch (const ProgramExit&) {
    note("the server's own game of the session stopped: its digit files cannot be used");
  } catch (const std::exception& error) {
    note(std::string{"the server's own game of the session stopped: "} + error.what());
  }
  // Whatever ended the game, the session may still hand it more: it is taken and let go.
  std::unique_lock hold(lock_);
  finished_ = true;
}

}  // namespace korva
