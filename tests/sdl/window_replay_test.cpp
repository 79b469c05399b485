// A replay watched in a real window (SDL's dummy video driver, no screen needed) steered by the
// viewer's keys as SDL's own key events, pushed into its queue: after the pause, each step and
// each seek, the place the window's bar says it stands at, and the state there, which is what
// playing straight through reaches at that place.
#include <SDL.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/controller_keys.h"
#include "platform/headless/immediate_presentation.h"
#include "platform/headless/virtual_clock.h"
#include "platform/sdl/window_machine.h"
#include "platform/silent_tones.h"
#include "replay/recording_file.h"
#include "replay/replay_timeline.h"
#include "replay/replay_viewer.h"
#include "replay/replayer.h"
#include "replay/session_runs.h"
#include "sdl_events.h"

namespace korva {
namespace {

const std::filesystem::path kAssets{KORVA_ASSETS_DIR};
const std::filesystem::path kReplays{KORVA_REPLAYS_DIR};

// The checksum of every place of a recording, played straight through headless.
class EveryPlace final : public ReplayPlaceWatch {
 public:
  EveryPlace(const ReplayTimeline& timeline, const PlayState& play)
      : timeline_(timeline), play_(play) {}
  void stepBegins(long round, long step) override { look(timeline_.number({round, step})); }
  void stepEnded(long round, long step) override { look(timeline_.number({round, step + 1})); }
  std::map<long, std::uint64_t> checksums;

 private:
  void look(long at) { checksums.emplace(at, play_.checksum()); }
  const ReplayTimeline& timeline_;
  const PlayState& play_;
};

std::map<long, std::uint64_t> straightChecksums(const Recording& recording) {
  PlayState play;
  SilentTones tones;
  VirtualClock clock;
  ImmediatePresentation presentation;
  SeededChance chance(play.generator, recording.seed);
  ReplayWaits waits{clock, nullptr};
  Game game{play, waits, tones, chance, clock, presentation, {kAssets}};
  const ReplayTimeline timeline(recording);
  EveryPlace places(timeline, play);
  ReplayStepKeys keys(game, waits);
  keys.setWatch(&places);
  GameSteps base(&keys);
  ReplaySteps steps(base, recording, keys, waits, ReplayPace::AtOnce, [](const std::string&) {});
  runSession(game, steps);
  return places.checksums;
}

// A key as SDL's queue gets it from the window system: down (with the text it types, for a
// character) and up.
struct Press {
  SDL_Keycode key;
  SDL_Scancode scancode;
  Uint16 mod = KMOD_NONE;
  const char* text = nullptr;
};

void push(const Press& press) {
  SDL_Event down = test::keyDown(press.key, press.scancode, press.mod);
  SDL_PushEvent(&down);
  if (press.text != nullptr) {
    SDL_Event text = test::textInput(press.text);
    SDL_PushEvent(&text);
  }
  SDL_Event up = test::keyUp(press.key);
  SDL_PushEvent(&up);
}

const Press kSpace{SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, " "};
const Press kPeriod{SDLK_PERIOD, SDL_SCANCODE_PERIOD, KMOD_NONE, "."};
const Press kComma{SDLK_COMMA, SDL_SCANCODE_COMMA, KMOD_NONE, ","};
const Press kRight{SDLK_RIGHT, SDL_SCANCODE_RIGHT};
const Press kShiftRight{SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LSHIFT};
const Press kLeft{SDLK_LEFT, SDL_SCANCODE_LEFT};
const Press kHome{SDLK_HOME, SDL_SCANCODE_HOME};
const Press kEscape{SDLK_ESCAPE, SDL_SCANCODE_ESCAPE};

// The place a paused bar says, from its clock: "PAUSED ... 0:12.34 / ...", in hundredths.
std::optional<long> pausedPlace(const std::vector<std::string>& notes) {
  if (notes.size() != 1 || !notes[0].starts_with("PAUSED")) return std::nullopt;
  const std::string& note = notes[0];
  const auto digits = [&](std::size_t from, std::size_t count) -> std::optional<long> {
    if (from + count > note.size()) return std::nullopt;
    long value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (note[i] < '0' || note[i] > '9') return std::nullopt;
      value = value * 10 + (note[i] - '0');
    }
    return value;
  };
  for (std::size_t colon = note.find(':'); colon != std::string::npos;
       colon = note.find(':', colon + 1)) {
    std::size_t start = colon;
    while (start > 0 && note[start - 1] >= '0' && note[start - 1] <= '9') --start;
    if (start == colon || colon + 6 > note.size() || note[colon + 3] != '.') continue;
    const auto minutes = digits(start, colon - start);
    const auto seconds = digits(colon + 1, 2);
    const auto hundredths = digits(colon + 4, 2);
    if (minutes && seconds && hundredths) return *minutes * 6000 + *seconds * 100 + *hundredths;
  }
  return std::nullopt;
}

// The window's machine, its keys looked at by the test's script before each look the viewer
// takes, and its notes seen by the test as they go to the window.
class SteeredWindow final : public Machine, public Keyboard, public Presentation {
 public:
  using Script = std::function<void(SteeredWindow&)>;
  SteeredWindow(Display& screen, Script script)
      : window_(screen, controllerKeysFromSteering(), WindowOptions{.fullScreen = false}),
        script_(std::move(script)) {}

  Keyboard& keyboard() override { return *this; }
  Clock& clock() override { return window_.clock(); }
  Presentation& presentation() override { return *this; }
  ToneGenerator& tones() override { return window_.tones(); }
  ToneOutput* sound() override { return window_.sound(); }
  bool attended() const override { return true; }

  std::string pollKey() override {
    ++polls;
    script_(*this);
    return window_.keyboard().pollKey();
  }
  void waitKey() override { window_.keyboard().waitKey(); }
  void waitForTypedKey() override { window_.keyboard().waitForTypedKey(); }
  void discardTypedKeys() override { window_.keyboard().discardTypedKeys(); }
  void waitUntilShown() override { window_.presentation().waitUntilShown(); }
  void showNotes(const std::vector<NoteLine>& lines) override {
    notes.clear();
    for (const NoteLine& line : lines) notes.push_back(line.text);
    window_.presentation().showNotes(lines);
  }
  void showMeter(const std::vector<NoteLine>& lines) override {
    window_.presentation().showMeter(lines);
  }

  long polls = 0;
  std::vector<std::string> notes;

 private:
  WindowMachine window_;
  Script script_;
};

TEST(WindowReplay, TheViewersKeysThroughSdlsQueuePauseStepAndSeekExactly) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
  const Recording recording =
      std::get<Recording>(readRecordingFile(kReplays / "computer-only.korva"));
  const ReplayTimeline timeline(recording);
  ASSERT_GE(timeline.rounds(), 3);
  const std::map<long, std::uint64_t> straight = straightChecksums(recording);

  PlayState play;
  SeededChance chance(play.generator, recording.seed);
  // Each step: keys to push, then the place the bar must come to say, paused, from the one it
  // said before (nothing: the first pause, wherever it falls).
  struct Step {
    std::vector<Press> presses;
    std::function<long(long)> place;
  };
  const long secondRound = timeline.roundStart(2);
  const std::vector<Step> steps{
      {{kSpace}, nullptr},
      {{kPeriod}, [](long at) { return at + 1; }},
      {{kPeriod, kPeriod}, [](long at) { return at + 2; }},
      {{kComma}, [](long at) { return at - 1; }},
      {{kRight}, [&](long at) { return std::min(at + 500, timeline.last()); }},
      {{kLeft, kLeft}, [](long at) { return std::max(0L, at - 1000); }},
      {{kShiftRight}, [&](long at) { return timeline.roundForward(at); }},
      {{kShiftRight, kShiftRight},
       [&](long at) { return timeline.roundForward(timeline.roundForward(at)); }},
      {{kHome}, [](long) { return 0L; }},
  };
  struct Seen {
    long place;
    long expected;
    std::uint64_t checksum;
  };
  std::vector<Seen> seen;
  std::size_t next = 0;
  long expected = -1;
  long lastPlace = -1;
  bool waiting = false;
  long pushedAt = 0;
  const auto script = [&](SteeredWindow& window) {
    // Once the replay plays round 1's steps (a second in), the first keys; each next step once
    // the bar has said the place the one before came to.
    if (waiting) {
      const auto place = pausedPlace(window.notes);
      if (!place || (expected >= 0 && *place != expected)) return;
      if (expected < 0 && play.round.steps == 0) return;  // still at a round's start
      seen.push_back({*place, expected < 0 ? *place : expected, play.checksum()});
      lastPlace = *place;
      waiting = false;
      ++next;
      pushedAt = window.polls;
    }
    if (window.polls < 100 || window.polls < pushedAt + 5) return;
    if (next == steps.size()) {
      push(kEscape);
      return;
    }
    for (const Press& press : steps[next].presses) push(press);
    expected = steps[next].place ? steps[next].place(lastPlace) : -1;
    waiting = true;
  };
  // The viewer's own machine, on the window.
  SteeredWindow window(play.display, script);
  const ReplayOutcome outcome =
      watchReplay(window, play, chance, {kAssets}, recording, [](const std::string&) {});
  EXPECT_EQ(outcome.status, 0);
  ASSERT_EQ(seen.size(), steps.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].place, seen[i].expected) << "step " << i;
    ASSERT_TRUE(straight.contains(seen[i].place)) << seen[i].place;
    EXPECT_EQ(seen[i].checksum, straight.at(seen[i].place))
        << "step " << i << ": at " << seen[i].place << " the state is not straight play's";
  }
  EXPECT_EQ(seen.back().place, 0);
  EXPECT_GT(seen[6].place, secondRound - 1);
}

}  // namespace
}  // namespace korva
