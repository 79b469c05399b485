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
#include "round/play_state.h"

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

RecordingStepKeys::RecordingStepKeys(StepKeys& keys, Recording& recording, const Game& game,
                                     const SeededChance& chance)
    : keys_(keys), recording_(recording), game_(game), chance_(chance) {}

std::vector<std::string> RecordingStepKeys::keysForStep(long step) {
  std::vector<std::string> keys = keys_.keysForStep(step);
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
  std::vector<int> riders = keys_.ridersBackToPilot(step);
  if (!riders.empty()) recording_.rounds.back().released.push_back({step, riders});
  return riders;
}

void RecordingStepKeys::stepPlayed(long step) {
  if (!applied_.empty()) {
    const auto check = static_cast<std::uint32_t>(gameChecksum(game_, chance_.generator()));
    recording_.rounds.back().keyed.push_back({step, applied_, check});
  }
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
  // The seed is taken once, just before the first round.
  recording.seed = chance_.seed();
  recording.rounds.emplace_back();
  const auto close = [&](bool finished) {
    RecordedRound& round = recording.rounds.back();
    round.finished = finished;
    round.steps = game.round.steps;
    round.checksum = gameChecksum(game, chance_.generator());
    recorder_.write();
  };
  try {
    inner().playRound(game);
  } catch (const ProgramExit&) {
    close(false);
    throw;
  }
  close(true);
}

void RecordingSteps::showRoundReport(Game& game) {
  WaitEnding& report = recorder_.recording().rounds.back().report.emplace();
  timeWait(
      game, report, [&] { inner().showRoundReport(game); }, recorder_);
}

}  // namespace korva
