// Runs headless scenes of the game and writes each picture as a PNG, for a person to look at.
//   screenshot <output folder>         every scene, as <scene>.png
//   screenshot <scene> <output.png>    one scene
//   screenshot --list                  the scenes there are
// A scene is a function that puts the headless game into the state to be seen; add one to
// kScenes below.
#include <filesystem>
#include <functional>
#include <iostream>
#include <string_view>
#include <vector>

#include "core/colour_table.h"
#include "core/digit_glyphs.h"
#include "core/game_state.h"
#include "platform/headless/png_writer.h"
#include "render/arena.h"
#include "render/score_readout.h"
#include "round/round.h"
#include "screens/title.h"
#include "session/glyph_loading.h"
#include "support/headless_game.h"

namespace {

using korva::HeadlessGame;

// The committed glyphs, loaded as at start-up, with the screen ready for a round.
void loadGlyphsForRound(HeadlessGame& headless) {
  headless.game.glyphFolders = {korva::committedAssetsFolder()};
  korva::GameSteps{}.loadDigitGlyphs(headless.game);
  headless.display.setMode(korva::DisplayMode::Graphics640x480);
  headless.display.clearScreen();
  korva::applyColourTable(headless.display.frame);
}

// A fresh round's arena with a readout beside every label: short, long and very long scores.
void arenaWithReadouts(HeadlessGame& headless) {
  loadGlyphsForRound(headless);
  korva::drawArena(headless.display, headless.tones);
  constexpr std::int64_t kScores[] = {0, 9, 1234, 567890};
  for (int rider = 1; rider <= korva::kRiderCount; ++rider) {
    korva::drawNumber(headless.display.frame, headless.game.digits, korva::kScoreReadoutX,
                      korva::scoreReadoutY(rider), kScores[rider - 1]);
  }
}

// The ten digits side by side on the 320 x 200 scratch screen, to judge their shapes.
void digitGlyphs(HeadlessGame& headless) {
  headless.game.glyphFolders = {korva::committedAssetsFolder()};
  korva::GameSteps{}.loadDigitGlyphs(headless.game);
  headless.display.clearScreen();
  korva::applyColourTable(headless.display.frame);
  korva::drawNumber(headless.display.frame, headless.game.digits, 8, 8, 1234567890);
}

// What a player sees when a glyph file is missing: the stop's message on the scratch screen.
void missingGlyphFile(HeadlessGame& headless) {
  headless.game.glyphFolders = {std::filesystem::temp_directory_path() / "korva-no-glyphs-here"};
  headless.keyboard.press("x");
  korva::GameSteps{}.loadDigitGlyphs(headless.game);
}

// The title screen as it waits for its key.
void titleScreen(HeadlessGame& headless) {
  headless.keyboard.press("x");
  korva::showTitle(headless.game);
}

// A round some way in: the pilots have laid their trails and the readouts have counted.
void roundInProgress(HeadlessGame& headless) {
  loadGlyphsForRound(headless);
  korva::setUpRound(headless.game);
  for (int step = 0;
       step < 800 && korva::playStep(headless.game, "") == korva::StepOutcome::RoundGoesOn;
       ++step) {
  }
}

struct Scene {
  std::string_view name;
  std::function<void(HeadlessGame&)> run;
  int scale;
};

const std::vector<Scene> kScenes{
    {"arena", arenaWithReadouts, 2},
    {"digits", digitGlyphs, 4},
    {"missing-glyph-file", missingGlyphFile, 2},
    {"title", titleScreen, 1},
    {"round", roundInProgress, 1},
};

bool shoot(const Scene& scene, const std::filesystem::path& out) {
  HeadlessGame headless;
  // A scene may end the way the program does (a stop, Escape); its last picture is still shot.
  headless.run([&](korva::Game&) { scene.run(headless); });
  if (!korva::writePng(headless.display.frame, out, scene.scale)) {
    std::cerr << out.string() << ": cannot be written\n";
    return false;
  }
  std::cout << out.string() << '\n';
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--list") {
    for (const Scene& scene : kScenes) std::cout << scene.name << '\n';
    return 0;
  }
  if (args.size() == 1) {
    const std::filesystem::path folder{args[0]};
    std::filesystem::create_directories(folder);
    bool allWritten = true;
    for (const Scene& scene : kScenes) {
      allWritten = shoot(scene, folder / (std::string{scene.name} + ".png")) && allWritten;
    }
    return allWritten ? 0 : 1;
  }
  if (args.size() == 2) {
    for (const Scene& scene : kScenes) {
      if (scene.name == args[0]) return shoot(scene, args[1]) ? 0 : 1;
    }
    std::cerr << "no scene called " << args[0] << " (screenshot --list)\n";
    return 2;
  }
  std::cerr << "usage: screenshot <output folder> | screenshot <scene> <output.png> | "
               "screenshot --list\n";
  return 2;
}
