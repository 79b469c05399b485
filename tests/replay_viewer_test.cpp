// A watched replay that the player steers: a table of places it is taken to (the start, a
// capture's step and its neighbours, every round's first and last step, the last, places at
// random, back across rounds) each showing the state playing straight through shows there; the
// sounds after a seek; the speeds; Escape; and the round lines, told once each in order.
#include "replay/replay_viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <variant>

#include "platform/headless/immediate_presentation.h"
#include "platform/headless/scripted_keyboard.h"
#include "platform/headless/virtual_clock.h"
#include "platform/silent_tones.h"
#include "replay/recorder.h"
#include "replay/recording_file.h"
#include "replay/replay_captures.h"
#include "replay/replay_timeline.h"
#include "replay/session_runs.h"
#include "support/headless_game.h"
#include "support/scratch_folder.h"

namespace korva {
namespace {

// What a place shows: the whole play state's checksum, and the round's steps played (which the
// checksum leaves out).
struct Sight {
  std::uint64_t checksum = 0;
  long steps = 0;
  friend bool operator==(const Sight&, const Sight&) = default;
};

Sight sightOf(const PlayState& play) {
  return {play.checksum(), play.round.steps};
}

// A keyed step every 61 steps: blue's own heading, so it rides on straight until a wall takes
// it and the pilot's three play the round out. Keyed steps all through every round, and rounds
// long enough to hold several captures.
class EveryFewSteps final : public StepKeys {
 public:
  std::vector<std::string> keysForStep(long step) override {
    if (step % 61 != 30) return {};
    return {"s"};
  }
};

// A recording of four rounds with keys, made once for the whole file.
const Recording& keyedRecording() {
  static const Recording recording = [] {
    ScratchFolder folder("viewer");
    const auto file = folder / "keyed.korva";
    {
      PlayState play;
      ScriptedKeyboard keyboard;
      for (int i = 0; i < 20; ++i) keyboard.press(keys::kEnter);
      SilentTones tones;
      VirtualClock clock;
      ImmediatePresentation presentation;
      SeededChance chance(play.generator, 41);
      Game game{play, keyboard, tones, chance, clock, presentation, {committedAssetsFolder()}};
      Recorder recorder(file, "1.0.0");
      EveryFewSteps keys;
      runRecordedSession(
          game, chance, keys, &recorder, [](const std::string&) {}, 4);
    }
    return std::get<Recording>(readRecordingFile(file));
  }();
  return recording;
}

// The recording played straight through headless, seen at every place asked for, with its
// round lines.
struct Straight {
  std::map<long, Sight> sights;
  std::vector<std::string> lines;
  int status = -1;
};

class SightWatch final : public ReplayPlaceWatch {
 public:
  SightWatch(const ReplayTimeline& timeline, const Game& game, std::vector<long> wanted,
             Straight& straight)
      : timeline_(timeline), game_(game), wanted_(std::move(wanted)), straight_(straight) {}
  void stepBegins(long round, long step) override { look(timeline_.number({round, step})); }
  void stepEnded(long round, long step) override { look(timeline_.number({round, step + 1})); }

 private:
  void look(long at) {
    if (std::find(wanted_.begin(), wanted_.end(), at) != wanted_.end()) {
      straight_.sights.emplace(at, sightOf(game_.play));
    }
  }
  const ReplayTimeline& timeline_;
  const Game& game_;
  std::vector<long> wanted_;
  Straight& straight_;
};

Straight playStraight(const Recording& recording, std::vector<long> wanted) {
  Straight straight;
  PlayState play;
  SilentTones tones;
  VirtualClock clock;
  ImmediatePresentation presentation;
  SeededChance chance(play.generator, recording.seed);
  ReplayWaits waits{clock, nullptr};
  Game game{play, waits, tones, chance, clock, presentation, {committedAssetsFolder()}};
  const ReplayTimeline timeline(recording);
  SightWatch watch(timeline, game, std::move(wanted), straight);
  ReplayStepKeys keys(game, waits);
  keys.setWatch(&watch);
  GameSteps base(&keys);
  ReplaySteps steps(base, recording, keys, waits, ReplayPace::AtOnce,
                    [&straight](const std::string& line) { straight.lines.push_back(line); });
  straight.status = runSession(game, steps).status;
  return straight;
}

// A tone as the machine's sound got it: when, on the machine's clock, and what.
struct HeardTone {
  int frequencyHz;
  Instant start;
  Duration length;
};

class HeardTones final : public ToneOutput {
 public:
  void startTone(int frequencyHz, Instant start, Duration length) override {
    tones.push_back({frequencyHz, start, length});
  }
  std::vector<HeardTone> tones;
};

// The bar the test steers the replay with: each place is picked once the replay stands paused
// at the one picked before, and what it shows there is kept.
class PickingBar final : public SeekBar {
 public:
  PickingBar(std::vector<long> picks, const PlayState& play)
      : picks_(std::move(picks)), play_(play) {}

  void showLength(long length, std::span<const Mark> marks) override {
    length_ = length;
    marks_.assign(marks.begin(), marks.end());
  }
  void showPlace(const Place& place) override {
    shown.push_back(place);
    if (waiting_ && place.paused && place.settled && place.at == picks_[next_ - 1]) {
      waiting_ = false;
      sights.emplace_back(place.at, sightOf(play_));
      if (next_ == picks_.size() && whenDone) whenDone();
    }
  }
  void showChecked(long through) override { checked = through; }
  std::optional<long> takePick() override {
    if (waiting_ || next_ >= picks_.size()) return std::nullopt;
    waiting_ = true;
    return picks_[next_++];
  }
  void close() override { closed = true; }

  std::vector<std::pair<long, Sight>> sights;
  std::vector<Place> shown;
  std::function<void()> whenDone;
  bool closed = false;
  long checked = -1;
  long length_ = 0;
  std::vector<Mark> marks_;

 private:
  std::vector<long> picks_;
  std::size_t next_ = 0;
  bool waiting_ = false;
  const PlayState& play_;
};

class WatchedMachine final : public Machine {
 public:
  Keyboard& keyboard() override { return keys; }
  Clock& clock() override { return time; }
  Presentation& presentation() override { return screen; }
  ToneGenerator& tones() override { return silent; }
  ToneOutput* sound() override { return &heard; }
  bool attended() const override { return true; }
  SeekBar* seekBar() override { return bar; }

  ScriptedKeyboard keys;
  VirtualClock time;
  ImmediatePresentation screen;
  SilentTones silent;
  HeardTones heard;
  SeekBar* bar = nullptr;
  // The state the replay plays on, which the machine shows.
  PlayState play;
  SeededChance chance{play.generator};
};

struct Watched {
  ReplayOutcome outcome;
  std::vector<std::string> lines;
};

Watched watch(WatchedMachine& machine, const Recording& recording) {
  Watched watched;
  machine.chance.useSeed(*recording.seed);
  watched.outcome =
      watchReplay(machine, machine.play, machine.chance, {committedAssetsFolder()}, recording,
                  [&watched](const std::string& line) { watched.lines.push_back(line); });
  return watched;
}

// The places the table takes the replay to, in this order.
std::vector<long> seekTargets(const ReplayTimeline& timeline) {
  std::vector<long> targets{0, ReplayCaptures::kSpacing - 1, ReplayCaptures::kSpacing,
                            ReplayCaptures::kSpacing + 1};
  for (long round = 1; round <= timeline.rounds(); ++round) {
    targets.push_back(timeline.roundStart(round));
    targets.push_back(timeline.roundStart(round) + timeline.roundSteps(round));
  }
  targets.push_back(timeline.last());
  std::mt19937 random(2029);
  for (int i = 0; i < 6; ++i) {
    targets.push_back(std::uniform_int_distribution<long>(0, timeline.last())(random));
  }
  // Back across round boundaries: from the last round's middle to the first's, then the third's.
  targets.push_back(timeline.roundStart(timeline.rounds()) +
                    timeline.roundSteps(timeline.rounds()) / 2);
  targets.push_back(timeline.roundStart(1) + timeline.roundSteps(1) / 2);
  targets.push_back(timeline.roundStart(3) + 7);
  targets.push_back(timeline.roundStart(2) - 1);
  return targets;
}

TEST(ReplayViewer, EverySeekShowsWhatPlayingStraightThroughShowsThere) {
  const Recording& recording = keyedRecording();
  const ReplayTimeline timeline(recording);
  ASSERT_EQ(timeline.rounds(), 4);
  for (long round = 1; round <= 4; ++round) {
    ASSERT_GT(timeline.roundSteps(round), 2 * ReplayCaptures::kSpacing) << "round " << round;
  }
  const std::vector<long> targets = seekTargets(timeline);
  const Straight straight = playStraight(recording, targets);
  ASSERT_EQ(straight.status, 0);

  WatchedMachine machine;
  PickingBar bar(targets, machine.play);
  machine.bar = &bar;
  machine.keys.press(" ");  // paused from the start
  bar.whenDone = [&machine] { machine.keys.typeNow(keys::kEscape); };
  const Watched watched = watch(machine, recording);

  ASSERT_EQ(bar.sights.size(), targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    EXPECT_EQ(bar.sights[i].first, targets[i]);
    ASSERT_TRUE(straight.sights.contains(targets[i])) << targets[i];
    EXPECT_TRUE(bar.sights[i].second == straight.sights.at(targets[i]))
        << "seek " << i << " to place " << targets[i] << " (round "
        << timeline.place(targets[i]).round << " step " << timeline.place(targets[i]).step
        << ") shows another state";
  }
  EXPECT_EQ(watched.outcome.status, 0);
  EXPECT_TRUE(bar.closed);
  EXPECT_EQ(bar.length_, timeline.length());
}

TEST(ReplayViewer, PlayedToItsEndTellsTheHeadlessReplaysLinesOnceEachInOrder) {
  const Recording& recording = keyedRecording();
  const ReplayTimeline timeline(recording);
  const Straight straight = playStraight(recording, {});
  // Back and forth across the whole recording first, then on to the end unpaused.
  WatchedMachine machine;
  PickingBar bar({timeline.last() - 5, 10, timeline.roundStart(3) + 300, 250}, machine.play);
  machine.bar = &bar;
  machine.keys.press(" ");
  bar.whenDone = [&machine] { machine.keys.typeNow(" "); };
  const Watched watched = watch(machine, recording);
  EXPECT_EQ(watched.outcome.status, 0);
  EXPECT_FALSE(watched.outcome.divergence.has_value());
  EXPECT_EQ(watched.lines, straight.lines);
  // Every round's mark in its winner's colour (a draw white), and all of it checked.
  ASSERT_EQ(bar.marks_.size(), 4u);
  const std::map<std::string, std::uint32_t> colours{{"winner 1", 0x0000FFu},
                                                     {"winner 2", 0x00FF00u},
                                                     {"winner 3", 0xFF0000u},
                                                     {"winner 4", 0xFFFF00u},
                                                     {"draw", 0xFFFFFFu}};
  for (long round = 1; round <= 4; ++round) {
    const auto& mark = bar.marks_[static_cast<std::size_t>(round - 1)];
    EXPECT_EQ(mark.at, timeline.roundStart(round));
    const std::string& line = straight.lines[static_cast<std::size_t>(round - 1)];
    std::optional<std::uint32_t> expected;
    for (const auto& [words, colour] : colours) {
      if (line.find(words) != std::string::npos) expected = colour;
    }
    ASSERT_TRUE(expected.has_value()) << line;
    EXPECT_EQ(mark.colour, *expected) << line;
  }
  EXPECT_EQ(bar.checked, timeline.last());
}

// The arena's sweep of round `round` as heard: frequencies, and starts from the sweep's first.
std::vector<std::pair<int, Duration>> sweepOf(const std::vector<HeardTone>& tones, int round) {
  std::vector<std::pair<int, Duration>> sweep;
  int sweeps = 0;
  std::optional<Instant> first;
  for (const HeardTone& tone : tones) {
    if (tone.frequencyHz == 40) ++sweeps;  // each sweep rises from 40 Hz
    if (sweeps != round) continue;
    if (!first) first = tone.start;
    sweep.emplace_back(tone.frequencyHz, tone.start - *first);
  }
  return sweep;
}

TEST(ReplayViewer, TheSoundsAfterASeekAreThoseOfPlayingStraightThrough) {
  const Recording& recording = keyedRecording();
  const ReplayTimeline timeline(recording);
  WatchedMachine straightMachine;
  watch(straightMachine, recording);
  const auto straightSweep = sweepOf(straightMachine.heard.tones, 3);
  ASSERT_EQ(straightSweep.size(), 33u);

  // Paused in round 1, then taken to just before round 2's end and let go on: round 3's sweep
  // is the second one heard.
  WatchedMachine machine;
  PickingBar bar({100, timeline.roundStart(2) + timeline.roundSteps(2) - 20}, machine.play);
  machine.bar = &bar;
  machine.keys.press(" ");
  bar.whenDone = [&machine] { machine.keys.typeNow(" "); };
  watch(machine, recording);
  EXPECT_EQ(sweepOf(machine.heard.tones, 2), straightSweep);
}

TEST(ReplayViewer, TheSpeedsPaceTheStepsAndOnlyPlainSpeedSounds) {
  const Recording& recording = keyedRecording();
  const ReplayTimeline timeline(recording);
  const long round = timeline.roundSteps(1);
  struct Case {
    std::vector<std::string> keys;
    double factor;
    bool sounds;
  };
  for (const Case& c :
       {Case{{}, 1.0, true}, Case{{"]", "]"}, 4.0, false}, Case{{"[", "["}, 0.25, false},
        Case{{"]", "]", "]", "]", "]", "]"}, 16.0, false}}) {
    WatchedMachine machine;
    for (const std::string& key : c.keys) machine.keys.press(key);
    // Round 1's places as the bar hears of them, and when, on the machine's clock.
    class Timing final : public SeekBar {
     public:
      Timing(Clock& clock, long end) : clock_(clock), end_(end) {}
      void showLength(long, std::span<const Mark>) override {}
      void showPlace(const Place& place) override {
        // The round's last place is told as its settling begins: not a step's time.
        if (place.at >= 1 && place.at < end_) told.emplace_back(place.at, clock_.now());
      }
      void showChecked(long) override {}
      std::optional<long> takePick() override { return std::nullopt; }
      void close() override {}
      std::vector<std::pair<long, Instant>> told;

     private:
      Clock& clock_;
      long end_;
    } timing(machine.time, round);
    machine.bar = &timing;
    machine.keys.press(keys::kEscape, 1000000);
    watch(machine, recording);
    ASSERT_GE(timing.told.size(), 2u) << c.factor << " polls " << machine.keys.polls();
    const auto [firstPlace, firstAt] = timing.told.front();
    const auto [lastPlace, lastAt] = timing.told.back();
    EXPECT_GT(lastPlace - firstPlace, round / 2);
    // A hundred steps a second times the speed; a place is told to the page's bar at most
    // every 50 ms, so at either end up to a step after it came.
    const double seconds = std::chrono::duration<double>(lastAt - firstAt).count();
    EXPECT_NEAR(seconds, static_cast<double>(lastPlace - firstPlace) / 100.0 / c.factor,
                0.0201 / c.factor)
        << c.factor;
    // Every sweep at plain speed; at another, none after the keys were read (the recording's
    // title is over at once, so the first sweep's first tone sounds before the first look).
    if (c.sounds) {
      EXPECT_EQ(machine.heard.tones.size(), 4u * 33u);
    } else {
      EXPECT_LE(machine.heard.tones.size(), 1u) << c.factor;
    }
  }
}

TEST(ReplayViewer, EscapeEndsItWhereItStands) {
  const Recording& recording = keyedRecording();
  WatchedMachine machine;
  machine.keys.press(keys::kEscape, 300);
  const Watched watched = watch(machine, recording);
  EXPECT_EQ(watched.outcome.status, 0);
  EXPECT_FALSE(watched.outcome.divergence.has_value());
  EXPECT_LT(machine.keys.polls(), 320);
  // Its first round had not been played out: no line for it, though the scout had checked it.
  EXPECT_TRUE(watched.lines.empty());
}

TEST(ReplayViewer, ARoundsLineIsToldOnceTheReplayIsPastIt) {
  const Recording& recording = keyedRecording();
  const ReplayTimeline timeline(recording);
  const Straight straight = playStraight(recording, {});
  // Into the third round, and Escape there: the lines of the two before it.
  WatchedMachine machine;
  PickingBar bar({timeline.roundStart(3) + 50}, machine.play);
  machine.bar = &bar;
  machine.keys.press(" ");
  bar.whenDone = [&machine] { machine.keys.typeNow(keys::kEscape); };
  const Watched watched = watch(machine, recording);
  EXPECT_EQ(watched.lines,
            (std::vector<std::string>{straight.lines.begin(), straight.lines.begin() + 2}));
}

}  // namespace
}  // namespace korva
