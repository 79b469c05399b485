// Keeping and writing the recording.
#include "replay/recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/keyboard.h"
#include "platform/program_control.h"
#include "replay/recording_file.h"
#include "session/state_checksum.h"

namespace korva {
namespace {

double secondsBetween(Instant from, Instant to) {
  return std::chrono::duration<double>(to - from).count();
}

[[noreturn]] void cannotWrite(const std::filesystem::path& file, const std::string& what) {
  throw std::runtime_error("cannot write the recording " + file.string() + ": " + what);
}

// Runs a wait of the session and notes how it ended: after how long, or with the session.
template <typename Wait>
void timeWait(Game& game, WaitEnding& noted, Wait&& wait, const SessionRecorder& recorder) {
  const Instant start = game.clock.now();
  try {
    wait();
  } catch (const ProgramExit&) {
    noted = {true, 0};
    recorder.write();
    throw;
  }
  noted = {false, secondsBetween(start, game.clock.now())};
}

}  // namespace

std::uint64_t gameChecksum(const Game& game, const RandomGenerator& generator) {
  return stateChecksum(game.display.frame, game.session, game.round, generator);
}

SessionRecorder::SessionRecorder(std::filesystem::path file, std::string gameVersion)
    : file_(std::move(file)) {
  recording_.gameVersion = std::move(gameVersion);
}

void SessionRecorder::checkWritable() const {
  std::string pattern = file_.string() + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) cannotWrite(file_, std::strerror(errno));
  ::close(fd);
  ::unlink(pattern.c_str());
}

void SessionRecorder::write() const {
  const std::string text = recordingText(recording_);
  // A fresh name beside the file, so the rename that puts it in place stays on one file system.
  std::string pattern = file_.string() + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) cannotWrite(file_, std::strerror(errno));
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t put = ::write(fd, text.data() + written, text.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(pattern.c_str());
      cannotWrite(file_, std::strerror(error));
    }
    written += static_cast<std::size_t>(put);
  }
  // mkstemp makes the file for its owner alone; a recording is kept like any other file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int error = errno;
    ::unlink(pattern.c_str());
    cannotWrite(file_, std::strerror(error));
  }
  if (std::rename(pattern.c_str(), file_.c_str()) != 0) {
    const int error = errno;
    ::unlink(pattern.c_str());
    cannotWrite(file_, std::strerror(error));
  }
}

RecordingStepKeys::RecordingStepKeys(StepKeys& keys, SessionRecorder& recorder, const Game& game,
                                     const SeededChance& chance)
    : keys_(keys),
      recording_(recorder.recording()),
      progress_(recorder.progress()),
      game_(game),
      chance_(chance) {}

std::vector<std::string> RecordingStepKeys::keysForStep(long step) {
  std::vector<std::string> keys = keys_.keysForStep(step);
  progress_.stepsBegun = true;
  eliminatedBefore_ = game_.round.eliminatedCount;
  applied_.clear();
  for (const std::string& key : keys) {
    if (!isRoundKey(key)) continue;
    applied_.push_back(key);
    // Escape ends the step where it stands; whatever came after it is never applied.
    if (key == keys::kEscape) {
      recording_.rounds.back().keyed.push_back({step, applied_, std::nullopt});
      break;
    }
  }
  return keys;
}

std::vector<int> RecordingStepKeys::ridersBackToPilot(long step) {
  progress_.stepsBegun = true;
  std::vector<int> riders = keys_.ridersBackToPilot(step);
  if (!riders.empty()) recording_.rounds.back().released.push_back({step, riders});
  return riders;
}

void RecordingStepKeys::stepPlayed(long step) {
  const bool eliminated = game_.round.eliminatedCount != eliminatedBefore_;
  std::optional<std::uint64_t> checksum;
  if (!applied_.empty() || eliminated) checksum = gameChecksum(game_, chance_.generator());
  if (!applied_.empty()) {
    recording_.rounds.back().keyed.push_back(
        {step, applied_, static_cast<std::uint32_t>(*checksum)});
  }
  progress_.scoresAfterLastStep = game_.session.score;
  progress_.lastStepEliminated = eliminated;
  if (eliminated) progress_.afterLastElimination = *checksum;
  keys_.stepPlayed(step);
}

RecordingSteps::RecordingSteps(SessionSteps& inner, SessionRecorder& recorder,
                               const SeededChance& chance)
    : ForwardingSteps(inner), recorder_(recorder), chance_(chance) {}

void RecordingSteps::showTitle(Game& game) {
  timeWait(
      game, recorder_.recording().title, [&] { inner().showTitle(game); }, recorder_);
}

void RecordingSteps::playRound(Game& game) {
  Recording& recording = recorder_.recording();
  SessionRecorder::RoundProgress& progress = recorder_.progress();
  // The seed is taken once, just before the first round.
  recording.seed = chance_.seed();
  recording.rounds.emplace_back();
  progress = {};
  const std::uint64_t atStart = gameChecksum(game, chance_.generator());
  try {
    inner().playRound(game);
  } catch (const ProgramExit&) {
    RecordedRound& round = recording.rounds.back();
    round.finished = false;
    round.steps = game.round.steps;
    if (!progress.stepsBegun) {
      round.stoppedAt = RoundStop::ArenaDrawing;
      round.checksum = atStart;
    } else if (progress.lastStepEliminated && game.session.score != progress.scoresAfterLastStep) {
      // Only the settlement changes a score after a step: the winner's bonus is counting up.
      round.stoppedAt = RoundStop::Settlement;
      round.checksum = progress.afterLastElimination;
    } else {
      round.checksum = gameChecksum(game, chance_.generator());
    }
    recorder_.write();
    throw;
  }
  RecordedRound& round = recording.rounds.back();
  round.finished = true;
  round.steps = game.round.steps;
  round.checksum = gameChecksum(game, chance_.generator());
  recorder_.write();
}

void RecordingSteps::showRoundReport(Game& game) {
  WaitEnding& report = recorder_.recording().rounds.back().report.emplace();
  timeWait(
      game, report, [&] { inner().showRoundReport(game); }, recorder_);
}

}  // namespace korva
