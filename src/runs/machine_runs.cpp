// Each kind of run on its machine, and how it ended as the exit status.
#include "runs/machine_runs.h"

#include <exception>
#include <iostream>
#include <utility>
#include <variant>

#include "core/game.h"
#include "core/version.h"
#include "platform/program_control.h"
#include "platform/quoted_name.h"
#include "platform/tone_generator.h"
#include "replay/recording_file.h"
#include "replay/replay_viewer.h"
#include "replay/session_runs.h"
#include "runs/key_choice.h"
#include "runs/line_output.h"
#include "session/glyph_folders.h"
#include "session/glyph_loading.h"
#include "session/program_stop.h"
#include "session/session.h"

namespace korva {
namespace {

// The game on `machine`, opened on `play`'s display, its pilot drawing from `chance`.
Game gameOn(PlayState& play, Machine& machine, Chance& chance, const GlyphFolders& glyphFolders) {
  return Game{.play = play,
              .keyboard = machine.keyboard(),
              .tones = machine.tones(),
              .chance = chance,
              .clock = machine.clock(),
              .presentation = machine.presentation(),
              .glyphFolders = glyphFolders};
}

// Runs a session into its exit status: as it ended, by a ProgramExit, or by an error (told on
// stderr).
template <typename Run>
int exitStatusOf(Run&& run) {
  // Whatever does not derive from std::exception and is not a ProgramExit passes through to the
  // caller.
  try {
    return run();
  } catch (const ProgramExit& exit) {
    return exit.status;
  } catch (const std::exception& error) {
    std::cerr << "korva: " << error.what() << '\n';
    return 1;
  }
}

std::string divergenceLine(const std::string& replayFile, const ReplayDivergence& at) {
  const std::string where =
      "round " + std::to_string(at.round) + " at step " + std::to_string(at.step);
  // EndedEarly has its own wording; every other kind gets the last line. Round 2, step 140 reads
  // "round 2 at step 140" in both.
  if (at.kind == ReplayDivergence::Kind::EndedEarly) {
    return "korva: " + quotedName(replayFile) + ": the replay ended in " + where +
           ", before the end of the recording";
  }
  return "korva: " + quotedName(replayFile) + ": the replay parts from the recording in " + where;
}

std::optional<Recorder> recorderFor(const std::optional<std::string>& recordFile) {
  std::optional<Recorder> recorder;
  if (recordFile) {
    recorder.emplace(*recordFile, std::string{kGameVersion});
    // Callers get here before they open a machine, so an exception from this check ends the run
    // with none opened.
    recorder->checkWritable();
  }
  return recorder;
}

// Each round's line on `output`, when there is one.
RoundLineSink linesTo(std::optional<LineOutput>& output) {
  if (!output) return {};
  return [&output](const std::string& line) { output->write(line); };
}

// Lines to `out` when given, at once where a player watches for them.
std::optional<LineOutput> lineOutput(std::ostream* out, const Machine& machine) {
  std::optional<LineOutput> output;
  if (out != nullptr) output.emplace(*out, std::cerr, machine.attended());
  return output;
}

// The run's status once its lines are all out.
int linesFinished(std::optional<LineOutput>& output, int status) {
  return output ? output->finish(status) : status;
}

// Checked at full speed, each round's line told.
ReplayOutcome headlessReplay(Machine& machine, PlayState& play, SeededChance& chance,
                             const GlyphFolders& glyphFolders, const Recording& recording,
                             RoundLineSink lines) {
  ReplayWaits waits(machine.clock(), nullptr);
  Game game{.play = play,
            .keyboard = waits,
            .tones = machine.tones(),
            .chance = chance,
            .clock = machine.clock(),
            .presentation = machine.presentation(),
            .glyphFolders = glyphFolders};
  return replaySession(game, waits, recording, ReplayPace::AtOnce, std::move(lines));
}

// Paced as it was played, for a player who steers it: it pauses, seeks and ends at Escape.
ReplayOutcome watchedReplay(Machine& machine, PlayState& play, SeededChance& chance,
                            const GlyphFolders& glyphFolders, const Recording& recording,
                            RoundLineSink lines) {
  try {
    return watchReplay(machine, play, chance, glyphFolders, recording, std::move(lines));
  } catch (const ProgramExit& exit) {
    // The window closed (or a signal came) while the replay played: it ends there all the same.
    return {exit.status, std::nullopt};
  }
}

}  // namespace

int playSession(const MachineFactory& open, const GlyphFolders& glyphFolders,
                std::optional<std::uint64_t> seed, const std::optional<std::string>& recordFile,
                std::ostream* lines) {
  return exitStatusOf([&]() -> int {
    std::optional<Recorder> recorder = recorderFor(recordFile);
    PlayState play;
    const auto machine = open(Pace::RealTime, play.display);
    SeededChance chance(play.generator, seed);
    Game game = gameOn(play, *machine, chance, glyphFolders);
    std::optional<LineOutput> output = lineOutput(lines, *machine);
    try {
      KeyboardStepKeys keys(game.keyboard);
      if (!recorder) {
        const SessionEnding ending = runSession(game);
        machine->leave();
        return ending.status;
      }
      try {
        const SessionEnding ending =
            runRecordedSession(game, chance, keys, &*recorder, linesTo(output), std::nullopt);
        machine->leave();
        return linesFinished(output, ending.status);
      } catch (const RecordingNotWritten& error) {
        // A player still at the game reads it on the screen, as a bad digit file's stop.
        if (error.sessionEnding) throw;
        std::string message = error.what();
        message[0] = 'C';
        stopWithMessage(game, message, "");
      }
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
  // It replays all the same; should it part, a change to the rules may be why.
  if (recording.gameVersion != kGameVersion) {
    errors << "korva: " << quotedName(replayFile) << ": recorded by korva " << recording.gameVersion
           << ", this is " << kGameVersion << '\n';
  }
  return exitStatusOf([&]() -> int {
    PlayState play;
    const auto machine = open(Pace::AsFastAsItCan, play.display);
    SeededChance chance(play.generator, recording.seed);
    std::optional<LineOutput> output = lineOutput(lines, *machine);
    const ReplayOutcome outcome =
        machine->attended()
            ? watchedReplay(*machine, play, chance, glyphFolders, recording, linesTo(output))
            : headlessReplay(*machine, play, chance, glyphFolders, recording, linesTo(output));
    const int status = linesFinished(output, outcome.status);
    machine->leave();
    if (outcome.divergence) errors << divergenceLine(replayFile, *outcome.divergence) << '\n';
    return status;
  });
}

int playComputerRounds(const MachineFactory& open, const GlyphFolders& glyphFolders, long rounds,
                       std::optional<std::uint64_t> seed,
                       const std::optional<std::string>& recordFile, std::ostream& lines,
                       Keyboard* typed) {
  return exitStatusOf([&]() -> int {
    std::optional<Recorder> recorder = recorderFor(recordFile);
    PlayState play;
    const auto machine = open(Pace::AsFastAsItCan, play.display);
    SeededChance chance(play.generator, seed);
    Game game = gameOn(play, *machine, chance, glyphFolders);
    NoStepKeys nobody;
    std::optional<KeyboardStepKeys> typedKeys;
    if (typed != nullptr) typedKeys.emplace(*typed);
    StepKeys& keys = typedKeys ? static_cast<StepKeys&>(*typedKeys) : nobody;
    std::optional<LineOutput> output = lineOutput(&lines, *machine);
    try {
      const SessionEnding ending = runRecordedSession(
          game, chance, keys, recorder ? &*recorder : nullptr, linesTo(output), rounds);
      const int status = linesFinished(output, ending.status);
      machine->leave();
      return status;
    } catch (const ProgramExit& exit) {
      const int status = linesFinished(output, exit.status);
      machine->leave();
      return status;
    }
  });
}

int chooseRiderKeys(const MachineFactory& open, KeyTranslation& edge, const PlayerSettings& current,
                    const std::string& keptIn,
                    const std::function<void(const PlayerSettings&)>& save) {
  return exitStatusOf([&]() -> int {
    PlayState play;
    const auto machine = open(Pace::RealTime, play.display);
    std::optional<PlayerSettings> chosen;
    try {
      chosen = chooseKeys(play.display, machine->keyboard(), edge, current, keptIn);
    } catch (const ProgramExit&) {
      machine->leave();
      throw;
    }
    machine->leave();
    if (chosen) save(*chosen);
    return 0;
  });
}

int checkDigitFiles(const MachineFactory& open, const GlyphFolders& glyphFolders,
                    std::ostream& out) {
  return exitStatusOf([&]() -> int {
    PlayState play;
    const auto machine = open(Pace::AsFastAsItCan, play.display);
    SeededChance chance(play.generator);
    Game game = gameOn(play, *machine, chance, glyphFolders);
    DigitGlyphs glyphs;
    loadDigitGlyphs(game, glyphs);
    const std::filesystem::path folder = chooseGlyphFolder(glyphFolders).folder;
    out << "The digit files d0.dat to d9.dat load from "
        << (folder.empty() ? std::string{"the working directory"} : folder.string()) << '\n';
    return 0;
  });
}

}  // namespace korva
