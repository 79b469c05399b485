// Makes the committed replay files that the tests play back as regression cases: sessions of
// known seeds and planned keys, recorded headless exactly as the game records them. A change
// to a rule then shows up as a replay that parts from its file, with its round and step.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "core/play_state.h"
#include "core/version.h"
#include "platform/chance.h"
#include "platform/headless/immediate_presentation.h"
#include "platform/headless/unattended_keyboard.h"
#include "platform/headless/virtual_clock.h"
#include "platform/keyboard.h"
#include "platform/program_control.h"
#include "platform/silent_tones.h"
#include "replay/session_runs.h"
#include "support/headless_game.h"
#include "support/planned_keys.h"

namespace {

using korva::PlannedKeys;
namespace keys = korva::keys;

struct Case {
  std::string name;
  std::uint64_t seed;
  PlannedKeys::Plan plan;
  std::optional<long> rounds;  // ends the session after these; otherwise the plan's Escape does
};

// Reversing a rider on its third move runs it into its own trail: a sure elimination.
const std::vector<Case> kCases{
    {"computer-only", 7, {}, 3},
    {"keys",
     11,
     {{{1, 0}, {"s"}},
      {{1, 5}, {"a"}},
      {{1, 9}, {"i"}},
      {{1, 40}, {"l"}},
      {{1, 41}, {keys::kUp}},
      {{1, 80}, {"8"}},
      {{1, 81}, {"6"}},
      {{1, 200}, {"w"}},
      {{1, 201}, {"d"}},
      {{2, 3}, {keys::kLeft}},
      {{2, 60}, {"k"}},
      {{2, 61}, {"j"}},
      {{2, 90}, {"5"}}},
     2},
    // Riders 1 and 2 reverse on their own trails, then 3 and 4 together (one key each from two
    // machines), which leaves nobody.
    {"draw", 3, {{{1, 2}, {"w"}}, {{1, 3}, {"j"}}, {{1, 4}, {keys::kDown, "6"}}}, 2},
    {"escape", 5, {{{1, 10}, {"a"}}, {{2, 2}, {"i"}}, {{2, 300}, {keys::kEscape}}}, std::nullopt},
    // A player takes green and keeps it while the others run into their trails: green wins
    // the round and its bonus.
    {"bonus", 13, {{{1, 0}, {"j"}}, {{1, 2}, {"w"}}, {{1, 3}, {keys::kDown}}, {{1, 4}, {"6"}}}, 1},
};

int make(const Case& c, const std::filesystem::path& folder) {
  korva::PlayState play;
  korva::SilentTones tones;
  korva::VirtualClock clock;
  korva::ImmediatePresentation presentation;
  korva::SeededChance chance(play.generator, c.seed);
  korva::UnattendedKeyboard keyboard;
  korva::Game game{
      play, keyboard, tones, chance, clock, presentation, {korva::committedAssetsFolder()}};
  PlannedKeys keys(c.plan);
  const std::filesystem::path file = folder / (c.name + ".korva");
  korva::Recorder recorder(file, std::string{korva::kGameVersion});
  try {
    const korva::SessionEnding ending = korva::runRecordedSession(
        game, chance, keys, &recorder,
        [&](const std::string& line) { std::cout << c.name << ": " << line << '\n'; }, c.rounds);
    if (ending.status != 0) return ending.status;
  } catch (const korva::ProgramExit& exit) {
    if (exit.status != 0) return exit.status;
  }
  std::cout << file.string() << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_replay_cases <output folder>\n";
    return 2;
  }
  const std::filesystem::path folder{argv[1]};
  std::filesystem::create_directories(folder);
  for (const Case& c : kCases) {
    if (const int status = make(c, folder); status != 0) return status;
  }
  return 0;
}
