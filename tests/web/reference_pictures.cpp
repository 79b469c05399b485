// Draws, on the memory-only platform, the pictures the browser tests compare the page's canvas
// with: the title as it waits for its key and, given a recording, each round's finished arena
// (its bonus counted up) as the recorded session left it. Prints each round's line. Digit files
// that stop the game leave its stop message instead, as stopped.png. An empty folder looks for
// the digit files by bare name, as the page's program does. Given places of the recording (a
// round's step numbered over the whole recording, as a replay's seek bar has them), the
// picture at each as place-N.png too.
//   web_reference_pictures <digit files folder> <output folder> [recording [place...]]
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/play_state.h"
#include "platform/chance.h"
#include "platform/headless/immediate_presentation.h"
#include "platform/headless/png_writer.h"
#include "platform/headless/unattended_keyboard.h"
#include "platform/headless/virtual_clock.h"
#include "platform/program_control.h"
#include "platform/silent_tones.h"
#include "replay/recording_file.h"
#include "replay/replay_timeline.h"
#include "replay/replayer.h"
#include "session/session.h"

namespace {

using korva::Game;

// Takes a picture after the title is drawn and after each round that was played out.
class PictureTaking final : public korva::ForwardingSteps {
 public:
  PictureTaking(korva::SessionSteps& inner, std::filesystem::path folder)
      : ForwardingSteps(inner), folder_(std::move(folder)) {}

  korva::SessionStepResult showTitle(Game& game) override {
    korva::SessionStepResult end = inner().showTitle(game);
    take(game, "title.png");
    return end;
  }
  korva::SessionStepResult playRound(Game& game) override {
    korva::SessionStepResult end = inner().playRound(game);
    if (!end) take(game, "round-" + std::to_string(++rounds_) + ".png");
    return end;
  }

 private:
  void take(const Game& game, const std::string& name) {
    const auto file = folder_ / name;
    if (!korva::writePng(game.play.display.frame, file)) {
      std::cerr << file.string() << ": cannot be written\n";
      korva::endProgram(1);
    }
  }

  std::filesystem::path folder_;
  int rounds_ = 0;
};

// Takes a picture at each of the places asked for, the first time the replay stands there.
class PlacePictures final : public korva::ReplayPlaceWatch {
 public:
  PlacePictures(const korva::Recording& recording, const Game& game, std::vector<long> places,
                std::filesystem::path folder)
      : timeline_(recording), game_(game), places_(std::move(places)), folder_(std::move(folder)) {}
  void stepBegins(long round, long step) override { look(timeline_.number({round, step})); }
  void stepEnded(long round, long step) override { look(timeline_.number({round, step + 1})); }

 private:
  void look(long at) {
    const auto wanted = std::find(places_.begin(), places_.end(), at);
    if (wanted == places_.end()) return;
    places_.erase(wanted);
    const auto file = folder_ / ("place-" + std::to_string(at) + ".png");
    if (!korva::writePng(game_.play.display.frame, file)) {
      std::cerr << file.string() << ": cannot be written\n";
      korva::endProgram(1);
    }
  }

  korva::ReplayTimeline timeline_;
  const Game& game_;
  std::vector<long> places_;
  std::filesystem::path folder_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: web_reference_pictures <digit files folder> <output folder> "
                 "[recording [place...]]\n";
    return 2;
  }
  const std::filesystem::path folder{argv[2]};
  std::filesystem::create_directories(folder);

  const std::vector<std::filesystem::path> glyphFolders =
      std::string_view{argv[1]}.empty() ? std::vector<std::filesystem::path>{}
                                        : std::vector<std::filesystem::path>{argv[1]};
  korva::PlayState play;
  korva::SilentTones tones;
  korva::VirtualClock clock;
  korva::ImmediatePresentation presentation;
  if (argc == 3) {
    korva::UnattendedKeyboard keyboard;
    korva::SeededChance chance(play.generator);
    Game game{play, keyboard, tones, chance, clock, presentation, glyphFolders};
    korva::GameSteps base;
    PictureTaking pictures(base, folder);
    try {
      pictures.showTitle(game);
      // After the title's key, as in a session: where unusable digit files stop the game.
      pictures.loadDigitGlyphs(game);
    } catch (const korva::ProgramExit& exit) {
      // The stop message stays on the screen after its key, as the page keeps it.
      if (!korva::writePng(play.display.frame, folder / "stopped.png")) return 1;
      return exit.status;
    }
    return 0;
  }

  auto read = korva::readRecordingFile(argv[3]);
  if (const auto* message = std::get_if<std::string>(&read)) {
    std::cerr << *message << '\n';
    return 1;
  }
  const korva::Recording& recording = std::get<korva::Recording>(read);
  korva::SeededChance chance(play.generator, recording.seed);
  korva::ReplayWaits waits(clock, nullptr);
  Game game{play, waits, tones, chance, clock, presentation, glyphFolders};
  korva::ReplayStepKeys keys(game, waits);
  std::vector<long> places;
  for (int i = 4; i < argc; ++i) places.push_back(std::stol(argv[i]));
  PlacePictures placePictures(recording, game, places, folder);
  keys.setWatch(&placePictures);
  korva::GameSteps base(&keys);
  PictureTaking pictures(base, folder);
  korva::ReplaySteps steps(pictures, recording, keys, waits, korva::ReplayPace::AtOnce,
                           [](const std::string& line) { std::cout << line << '\n'; });
  int status = 0;
  try {
    status = korva::runSession(game, steps).status;
  } catch (const korva::ProgramExit& exit) {
    status = exit.status;
  }
  if (steps.divergence()) {
    std::cerr << "the replay parts from the recording in round " << steps.divergence()->round
              << " at step " << steps.divergence()->step << '\n';
  }
  return status;
}
