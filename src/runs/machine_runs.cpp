// Each kind of run on its machine, and how it ended as the exit status.
#include "runs/machine_runs.h"

#include <exception>
#include <iostream>
#include <utility>
#include <variant>

#include "core/game.h"
#include "core/version.h"
#include "platform/program_control.h"
#include "replay/recording_file.h"
#include "replay/session_runs.h"
#include "session/glyph_folders.h"
#include "session/glyph_loading.h"
#include "session/session.h"

namespace korva {
namespace {

Game gameOn(Machine& machine, Keyboard& keyboard, const GlyphFolders& glyphFolders) {
  return Game{.display = machine.display,
              .keyboard = keyboard,
              .tones = machine.tones(),
              .chance = machine.chance,
              .clock = machine.clock(),
              .presentation = machine.presentation(),
              .glyphFolders = glyphFolders};
}

// Runs a session into its exit status: as it ended, by a ProgramExit, or by an error (told on
// stderr).
template <typename Run>
int exitStatusOf(Run&& run) {
  try {
    return run();
  } catch (const ProgramExit& exit) {
    return exit.status;
  } catch (const std::exception& error) {
    std::cerr << "korva: " << error.what() << '\n';
    return 1;
  }
}

std::optional<Recorder> recorderFor(const std::optional<std::string>& recordFile) {
  std::optional<Recorder> recorder;
  if (recordFile) {
    recorder.emplace(*recordFile, std::string{kGameVersion});
    recorder->checkWritable();
  }
  return recorder;
}

// Each round's line on `out`, at once where a player watches for it.
RoundLineSink linesTo(std::ostream* out, const Machine& machine) {
  if (out == nullptr) return {};
  if (machine.attended()) return [out](const std::string& line) { *out << line << std::endl; };
  return [out](const std::string& line) { *out << line << '\n'; };
}

}  // namespace

int playSession(const MachineFactory& open, const GlyphFolders& glyphFolders,
                std::optional<std::uint64_t> seed, const std::optional<std::string>& recordFile,
                std::ostream* lines) {
  return exitStatusOf([&]() -> int {
    std::optional<Recorder> recorder = recorderFor(recordFile);
    const auto machine = open(Pace::RealTime);
    if (seed) machine->chance.useSeed(*seed);
    Game game = gameOn(*machine, machine->keyboard(), glyphFolders);
    try {
      KeyboardStepKeys keys(game.keyboard);
      const SessionEnding ending = recorder
                                       ? runRecordedSession(game, machine->chance, keys, &*recorder,
                                                            linesTo(lines, *machine), std::nullopt)
                                       : runSession(game);
      machine->leave();
      return ending.status;
    } catch (const ProgramExit&) {
      machine->leave();
      throw;
    }
  });
}

int replayRecording(const MachineFactory& open, const GlyphFolders& glyphFolders,
                    const std::string& replayFile, std::ostream* lines, std::ostream& errors) {
  auto read = readRecordingFile(replayFile);
  if (const auto* message = std::get_if<std::string>(&read)) {
    errors << "korva: " << *message << '\n';
    return 1;
  }
  const Recording& recording = std::get<Recording>(read);
  return exitStatusOf([&]() -> int {
    const auto machine = open(Pace::AsFastAsItCan);
    machine->chance.useSeed(recording.seed);
    const bool watched = machine->attended();
    // A player's own keys only end the replay (Escape).
    ReplayWaits waits(machine->clock(), watched ? &machine->keyboard() : nullptr);
    Game game = gameOn(*machine, waits, glyphFolders);
    const ReplayOutcome outcome = replaySession(
        game, machine->chance, waits, recording,
        watched ? ReplayPace::AsRecorded : ReplayPace::AtOnce, linesTo(lines, *machine));
    if (lines != nullptr) lines->flush();
    machine->leave();
    if (outcome.divergence) {
      errors << "korva: " << replayFile << ": the replay parts from the recording in round "
             << outcome.divergence->round << " at step " << outcome.divergence->step << '\n';
    }
    return outcome.status;
  });
}

int playComputerRounds(const MachineFactory& open, const GlyphFolders& glyphFolders, long rounds,
                       std::optional<std::uint64_t> seed,
                       const std::optional<std::string>& recordFile, std::ostream& lines) {
  return exitStatusOf([&]() -> int {
    std::optional<Recorder> recorder = recorderFor(recordFile);
    const auto machine = open(Pace::AsFastAsItCan);
    if (seed) machine->chance.useSeed(*seed);
    Game game = gameOn(*machine, machine->keyboard(), glyphFolders);
    NoStepKeys keys;
    try {
      const SessionEnding ending =
          runRecordedSession(game, machine->chance, keys, recorder ? &*recorder : nullptr,
                             linesTo(&lines, *machine), rounds);
      lines.flush();
      machine->leave();
      return ending.status;
    } catch (const ProgramExit&) {
      lines.flush();
      machine->leave();
      throw;
    }
  });
}

int checkDigitFiles(const MachineFactory& open, const GlyphFolders& glyphFolders,
                    std::ostream& out) {
  return exitStatusOf([&]() -> int {
    const auto machine = open(Pace::AsFastAsItCan);
    Game game = gameOn(*machine, machine->keyboard(), glyphFolders);
    DigitGlyphs glyphs;
    loadDigitGlyphs(game, glyphs);
    const std::filesystem::path folder = chooseGlyphFolder(glyphFolders).folder;
    out << "The digit files d0.dat to d9.dat load from "
        << (folder.empty() ? std::string{"the working directory"} : folder.string()) << '\n';
    return 0;
  });
}

}  // namespace korva
