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

constexpr WaitEnding kEndedWithTheSession{.quit = true, .seconds = 0};

// Runs a wait of the session and tells `note` how it ended: after how long, or with the session.
template <typename Wait, typename Note>
SessionStepResult timeWait(Game& game, Wait&& wait, Note&& note) {
  const Instant start = game.clock.now();
  SessionStepResult end;
  try {
    end = wait();
  } catch (const ProgramExit&) {
    note(kEndedWithTheSession);
    throw;
  }
  note(end ? kEndedWithTheSession
           : WaitEnding{.quit = false, .seconds = secondsBetween(start, game.clock.now())});
  return end;
}

// The whole text under a fresh name beside the file, then renamed over it.
void writeFile(const std::filesystem::path& file, const std::string& text) {
  // A fresh name beside the file, so the rename that puts it in place stays on one file system.
  std::string pattern = file.string() + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) cannotWrite(file, std::strerror(errno));
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t put = ::write(fd, text.data() + written, text.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(pattern.c_str());
      cannotWrite(file, std::strerror(error));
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
    cannotWrite(file, std::strerror(error));
  }
  if (std::rename(pattern.c_str(), file.c_str()) != 0) {
    const int error = errno;
    ::unlink(pattern.c_str());
    cannotWrite(file, std::strerror(error));
  }
}

}  // namespace

std::uint64_t gameChecksum(const Game& game, const RandomGenerator& generator) {
  return stateChecksum(game.display.frame, game.session, game.round, generator);
}

Recorder::Recorder(std::filesystem::path file, std::string gameVersion) : file_(std::move(file)) {
  recording_.gameVersion = std::move(gameVersion);
}

void Recorder::checkWritable() const {
  std::string pattern = file_.string() + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) cannotWrite(file_, std::strerror(errno));
  ::close(fd);
  ::unlink(pattern.c_str());
}

void Recorder::tellFailuresTo(std::function<void(const std::string&)> note) {
  failures_ = std::move(note);
}

void Recorder::write() const {
  if (!failures_) return writeFile(file_, recordingText(recording_));
  try {
    writeFile(file_, recordingText(recording_));
  } catch (const std::runtime_error& error) {
    failures_(error.what());
  }
}

void Recorder::titleEnded(const WaitEnding& ending) {
  recording_.title = ending;
  if (ending.quit) write();
}

void Recorder::roundBegins(std::uint64_t seed) {
  recording_.seed = seed;
  recording_.rounds.emplace_back();
  roundOpen_ = true;
}

void Recorder::ridersReleased(const RecordedRelease& release) {
  recording_.rounds.back().released.push_back(release);
}

void Recorder::stepKeyed(const RecordedStep& step) {
  recording_.rounds.back().keyed.push_back(step);
}

void Recorder::roundPlayedOut(long steps, std::uint64_t checksum) {
  recording_.rounds.back().finished = true;
  roundEnded(steps, checksum);
}

void Recorder::roundStopped(long steps, std::uint64_t checksum) {
  recording_.rounds.back().finished = false;
  roundEnded(steps, checksum);
}

void Recorder::roundEnded(long steps, std::uint64_t checksum) {
  RecordedRound& round = recording_.rounds.back();
  round.steps = steps;
  round.checksum = checksum;
  roundOpen_ = false;
  write();
}

void Recorder::reportEnded(const WaitEnding& ending) {
  recording_.rounds.back().report = ending;
  if (ending.quit) write();
}

RecordingStepKeys::RecordingStepKeys(StepKeys& keys, Recorder& recorder, const Game& game,
                                     const SeededChance& chance)
    : keys_(keys), recorder_(recorder), game_(game), chance_(chance) {}

std::vector<std::string> RecordingStepKeys::keysForStep(long step) {
  std::vector<std::string> keys = keys_.keysForStep(step);
  applied_.clear();
  for (const std::string& key : keys) {
    if (!isRoundKey(key)) continue;
    applied_.push_back(key);
    // Escape ends the step where it stands; whatever came after it is never applied.
    if (key == keys::kEscape) {
      recorder_.stepKeyed({step, applied_, std::nullopt});
      break;
    }
  }
  return keys;
}

std::vector<int> RecordingStepKeys::ridersBackToPilot(long step) {
  std::vector<int> riders = keys_.ridersBackToPilot(step);
  if (!riders.empty()) recorder_.ridersReleased({step, riders});
  return riders;
}

void RecordingStepKeys::stepPlayed(long step) {
  if (!applied_.empty()) {
    const auto check = static_cast<std::uint32_t>(gameChecksum(game_, chance_.generator()));
    recorder_.stepKeyed({step, applied_, check});
  }
  keys_.stepPlayed(step);
}

RecordingSteps::RecordingSteps(SessionSteps& inner, Recorder& recorder, const SeededChance& chance)
    : ForwardingSteps(inner), recorder_(recorder), chance_(chance) {}

SessionStepResult RecordingSteps::showTitle(Game& game) {
  return timeWait(
      game, [&] { return inner().showTitle(game); },
      [&](const WaitEnding& ending) { recorder_.titleEnded(ending); });
}

SessionStepResult RecordingSteps::playRound(Game& game) {
  // The seed is taken just before the first round.
  recorder_.roundBegins(chance_.seed());
  // The round ends where the game stands, unless `inner` has ended it in the recording.
  const auto checksum = [&] { return gameChecksum(game, chance_.generator()); };
  SessionStepResult end;
  try {
    end = inner().playRound(game);
  } catch (const ProgramExit&) {
    if (recorder_.roundOpen()) recorder_.roundStopped(game.round.steps, checksum());
    throw;
  }
  if (!recorder_.roundOpen()) return end;
  if (end) {
    recorder_.roundStopped(game.round.steps, checksum());
  } else {
    recorder_.roundPlayedOut(game.round.steps, checksum());
  }
  return end;
}

SessionStepResult RecordingSteps::showRoundReport(Game& game) {
  return timeWait(
      game, [&] { return inner().showRoundReport(game); },
      [&](const WaitEnding& ending) { recorder_.reportEnded(ending); });
}

}  // namespace korva
