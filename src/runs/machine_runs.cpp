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
#include "replay/session_runs.h"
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
    PlayState play;
    const auto machine = open(Pace::RealTime, play.display);
    SeededChance chance(play.generator, seed);
    Game game = gameOn(play, *machine, chance, glyphFolders);
    try {
      KeyboardStepKeys keys(game.keyboard);
      if (!recorder) {
        const SessionEnding ending = runSession(game);
        machine->leave();
        return ending.status;
      }
      try {
        const SessionEnding ending = runRecordedSession(game, chance, keys, &*recorder,
                                                        linesTo(lines, *machine), std::nullopt);
        machine->leave();
        return ending.status;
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
    const bool watched = machine->attended();
    // A player's own keys only end the replay (Escape), looked for after every sleep.
    ReplayWaits waits(machine->clock(), watched ? &machine->keyboard() : nullptr);
    ReplayClock escapeWatch(machine->clock(), waits);
    Clock& clock = watched ? static_cast<Clock&>(escapeWatch) : machine->clock();
    // The arena's tones wait on the same clock, so Escape ends them too.
    std::optional<QueuedToneGenerator> tones;
    if (watched && machine->sound() != nullptr) tones.emplace(clock, *machine->sound());
    Game game{.play = play,
              .keyboard = waits,
              .tones = tones ? static_cast<ToneGenerator&>(*tones) : machine->tones(),
              .chance = chance,
              .clock = clock,
              .presentation = machine->presentation(),
              .glyphFolders = glyphFolders};
    const ReplayOutcome outcome =
        replaySession(game, waits, recording, watched ? ReplayPace::AsRecorded : ReplayPace::AtOnce,
                      linesTo(lines, *machine));
    if (lines != nullptr) lines->flush();
    machine->leave();
    if (outcome.divergence) errors << divergenceLine(replayFile, *outcome.divergence) << '\n';
    return outcome.status;
  });
}

int playComputerRounds(const MachineFactory& open, const GlyphFolders& glyphFolders, long rounds,
                       std::optional<std::uint64_t> seed,
                       const std::optional<std::string>& recordFile, std::ostream& lines) {
  return exitStatusOf([&]() -> int {
    std::optional<Recorder> recorder = recorderFor(recordFile);
    PlayState play;
    const auto machine = open(Pace::AsFastAsItCan, play.display);
    SeededChance chance(play.generator, seed);
    Game game = gameOn(play, *machine, chance, glyphFolders);
    NoStepKeys keys;
    try {
      const SessionEnding ending = runRecordedSession(
          game, chance, keys, recorder ? &*recorder : nullptr, linesTo(&lines, *machine), rounds);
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
