// The watched replay: its clock, screen and sound, the player's keys, and seeking.
#include "replay/replay_viewer.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "core/colour_table.h"
#include "core/rider_table.h"
#include "platform/tone_generator.h"
#include "replay/replay_captures.h"
#include "replay/replay_scout.h"
#include "replay/replay_timeline.h"
#include "replay/replayer.h"
#include "replay/viewer_controls.h"

namespace korva {
namespace {

using namespace std::chrono_literals;

// How often a waiting viewer looks at the keys and the bar: as often as a round's steps come.
constexpr Duration kLook = 10ms;
// While paused, the scout plays this long of every look.
constexpr Duration kIdleScouting = 6ms;
// A seek past where the scout has got lets it play on in slices this long, the window or page
// kept alive between them.
constexpr Duration kCatchUpSlice = 20ms;
constexpr Duration kCatchUpBreath = 1ms;
// In a wait, the scout plays only while at least this much of it is left, and stops this long
// before its end, so the replay's own steps and tones keep their time.
constexpr Duration kScoutingRoom = 3ms;
// The bar stays this long after the player's last key.
constexpr Duration kBarAfterKey = 2s;
// The page's bar is told where the replay stands at most this often while it plays.
constexpr Duration kPlaceNews = 50ms;

// Thrown from the viewer's waits and steps to its loop, which takes the replay to the place.
struct SeekTo {
  long place;
};

std::uint32_t barColour(PaletteColour colour) {
  const auto channel = [](int level) { return static_cast<std::uint32_t>(level * 255 / 63); };
  return (channel(colour.red) << 16) | (channel(colour.green) << 8) | channel(colour.blue);
}

// A round's mark: its winner's colour, the flash's white for a draw, and the walls' grey while
// the scout has not got there yet.
std::uint32_t markColour(std::optional<int> winner) {
  if (!winner) return barColour(tableColour(colour::kGrey));
  if (*winner == kNoRider) return barColour(tableColour(colour::kWhite));
  return barColour(tableColour(riderColour(*winner)));
}

}  // namespace

class ReplayViewer final : public ReplayPlaceWatch,
                           public ForwardingSteps,
                           public Clock,
                           public Presentation,
                           public ToneOutput {
 public:
  ReplayViewer(Machine& machine, PlayState& play, SeededChance& chance,
               const std::vector<std::filesystem::path>& glyphFolders, const Recording& recording,
               RoundLineSink lines)
      // As the steps it goes around (not a copy of them, which a ReplaySteps would pick).
      : ForwardingSteps(static_cast<SessionSteps&>(replay_)),
        machine_(machine),
        play_(play),
        realClock_(machine.clock()),
        recording_(recording),
        timeline_(recording),
        lines_(lines ? std::move(lines) : [](const std::string&) {}),
        game_{.play = play,
              .keyboard = waits_,
              .tones = tones_,
              .chance = chance,
              .clock = *this,
              .presentation = *this,
              .glyphFolders = glyphFolders},
        keys_(game_, waits_),
        base_(&keys_),
        replay_(base_, recording, keys_, waits_, ReplayPace::AsRecorded,
                [](const std::string&) {}) {
    keys_.setWatch(this);
    vBase_ = rBase_ = realClock_.now();
  }

  ReplayOutcome run() {
    if (SeekBar* bar = machine_.seekBar()) bar->showLength(timeline_.length(), marks());
    bool resumed = false;
    for (;;) {
      try {
        const SessionEnding ending =
            resumed ? continueSession(game_, *this) : runSession(game_, *this);
        return ended(ending);
      } catch (const SeekTo& seek) {
        takeTo(seek.place);
        resumed = true;
      }
    }
  }

  ~ReplayViewer() override {
    if (SeekBar* bar = machine_.seekBar()) bar->close();
    machine_.presentation().showNotes({});
  }

  // ---- The session's steps, around the replay's ----
  SessionStepResult loadDigitGlyphs(Game& game) override {
    if (SessionStepResult end = inner().loadDigitGlyphs(game)) return end;
    // The scout plays with the digits the viewer loaded: a file that cannot be used has stopped
    // the viewer already, with its message.
    scout_.emplace(recording_, timeline_, game.digits, captures_,
                   [this](const std::string& line) { checkedLines_.push_back(line); });
    return kSessionGoesOn;
  }
  SessionStepResult playRound(Game& game) override {
    // Its arena goes up first: no place's state until its first step.
    standing_ = false;
    ++round_;
    if (round_ <= timeline_.rounds()) at_ = timeline_.roundStart(round_);
    return inner().playRound(game);
  }

  // ---- Where the replay stands ----
  void stepBegins(long round, long step) override {
    at_ = timeline_.number({round, step});
    arrived();
  }
  void stepEnded(long round, long step) override {
    at_ = timeline_.number({round, step + 1});
    arrived();
    // After its last step the round is settled: the state is no longer that of a place.
    if (step + 1 >= timeline_.roundSteps(round)) standing_ = false;
  }

  // ---- The clock the replay runs on ----
  Instant now() override {
    if (seeking_) return seekNow_;
    if (settings_.paused) return frozen_;
    return vBase_ + std::chrono::duration_cast<Duration>((realClock_.now() - rBase_) * speed());
  }

  void sleepUntil(Instant deadline) override {
    for (;;) {
      attend();
      if (seeking_) {
        seekNow_ = std::max(seekNow_, deadline);
        return;
      }
      if (settings_.paused) {
        idle();
        continue;
      }
      const Instant real = realClock_.now();
      const Instant end = realInstant(deadline);
      // Once the machine's clock is there, so is the replay's.
      if (now() >= deadline || end <= real) return;
      const Instant due = std::min(end, real + kLook);
      if (due - real > kScoutingRoom) scout(due - kScoutingRoom);
      realClock_.sleepUntil(due);
    }
  }

  // ---- The screen and the sound ----
  void waitUntilShown() override {
    if (!seeking_) machine_.presentation().waitUntilShown();
  }
  void startTone(int frequencyHz, Instant start, Duration length) override {
    ToneOutput* sound = machine_.sound();
    // Sounds come as they were played, or not at all: none while seeking, at another speed or
    // while paused.
    if (sound == nullptr || seeking_ || settings_.paused || settings_.speed != 0) return;
    sound->startTone(frequencyHz, realInstant(start), length);
  }

 private:
  double speed() const { return speedFactor(settings_.speed); }

  // The machine's instant of one on the replay's clock, as it plays now.
  // Rounded up, so that the replay's clock has reached `at` once the machine's has this.
  Instant realInstant(Instant at) const {
    const std::chrono::duration<double, std::nano> real = (at - vBase_) / speed();
    return rBase_ + std::chrono::ceil<Duration>(real);
  }

  // The replay's clock goes on from `at` from now, as the settings now say.
  void rebase(Instant at) {
    vBase_ = at;
    rBase_ = realClock_.now();
    frozen_ = at;
  }

  // The viewer is at place at_: a seek there is over, and a paused replay stands there.
  void arrived() {
    standing_ = true;
    if (seeking_ && at_ >= target_) {
      seeking_ = false;
      keys_.setChecking(true);
      rebase(seekNow_);
    }
    attend();
    while (settings_.paused && !seeking_) {
      idle();
    }
  }

  // The player's keys and picks, and what the bar and the notes show.
  void attend() {
    for (std::string key = machine_.keyboard().pollKey(); !key.empty();
         key = machine_.keyboard().pollKey()) {
      if (const auto command = viewerCommandFor(key)) obey(*command);
    }
    if (SeekBar* bar = machine_.seekBar()) {
      if (const auto pick = bar->takePick()) {
        keyAt_ = realClock_.now();
        // The bar hears where the replay stands after every pick, even one of where it is.
        shownPlace_ = {};
        goTo(*pick);
      }
    }
    if (pendingSeek_ && scout_) {
      const long place = *pendingSeek_;
      pendingSeek_.reset();
      goTo(place);
    }
    show();
  }

  void obey(ViewerCommand command) {
    const Instant was = now();
    // Keys that come while a seek is under way move on from where it goes.
    const ViewerMove move = applyCommand(command, settings_, timeline_, seeking_ ? target_ : at_);
    if (move.ends) {
      escaped_ = true;
      throw ViewerEscaped{};
    }
    rebase(was);
    keyAt_ = realClock_.now();
    if (move.goTo) goTo(*move.goTo);
  }

  void goTo(long place) {
    if (timeline_.empty()) return;
    // Before the digit files have loaded (the title) the scout has not begun: the viewer
    // hurries on, unseen, until it has, and seeks then.
    if (!scout_) {
      pendingSeek_ = place;
      if (!seeking_) seekNow_ = now();
      seeking_ = true;
      target_ = place;
      return;
    }
    if (place == at_ && standing_ && !seeking_) return;
    // The scout must have been there first: it checks the way and leaves the captures. Where
    // it has far to go, the window or the page stays alive while it does.
    while (!scout_->finished() && scout_->frontier() <= place) {
      scout_->playUntil(realClock_, realClock_.now() + kCatchUpSlice);
      if (!scout_->finished() && scout_->frontier() <= place) {
        realClock_.sleepUntil(realClock_.now() + kCatchUpBreath);
      }
    }
    if (!captures_.latestAtOrBefore(place)) return;
    throw SeekTo{std::min(place, scout_->frontier())};
  }

  // Out of the session's steps at a seek: the capture before the place goes back in, and the
  // session goes on from it unseen until it gets there.
  void takeTo(long place) {
    const long from = *captures_.latestAtOrBefore(place);
    const ReplayPlace at = timeline_.place(from);
    seekNow_ = now();
    captures_.restore(from, play_);
    replay_.resumeAt(at.round, at.step);
    round_ = at.round;
    at_ = from;
    standing_ = true;
    target_ = place;
    seeking_ = true;
    // Steps the scout has checked already.
    keys_.setChecking(false);
    waits_.discardTypedKeys();
  }

  // Lets the scout play until the machine's clock says `until`.
  void scout(Instant until) {
    if (scout_ && !scout_->finished()) scout_->playUntil(realClock_, until);
  }

  void idle() {
    scout(realClock_.now() + kIdleScouting);
    realClock_.sleepUntil(realClock_.now() + kLook);
    attend();
  }

  std::vector<SeekBar::Mark> marks() const {
    std::vector<SeekBar::Mark> marks;
    for (long round = 1; round <= timeline_.rounds(); ++round) {
      std::optional<int> winner;
      if (scout_ && static_cast<std::size_t>(round) <= scout_->winners().size()) {
        winner = scout_->winners()[static_cast<std::size_t>(round - 1)];
      }
      marks.push_back({timeline_.roundStart(round), markColour(winner)});
    }
    return marks;
  }

  // The lines of the rounds the replay has gone past (played, or sought beyond), in order, as
  // the scout checked them: a round's line is told once the replay is past it, as when it is
  // played straight through.
  void tellLines(std::size_t rounds) {
    while (linesTold_ < std::min(rounds, checkedLines_.size())) lines_(checkedLines_[linesTold_++]);
  }

  void show() {
    tellLines(static_cast<std::size_t>(std::max(0L, timeline_.place(at_).round - 1)) +
              (standing_ || seeking_ ? 0 : pastRound()));
    const Instant real = realClock_.now();
    if (SeekBar* bar = machine_.seekBar()) {
      // Where a seek passes on its way is no place the replay stands at.
      if (seeking_) return;
      const std::size_t known = scout_ ? scout_->winners().size() : 0;
      if (known != marksKnown_) {
        marksKnown_ = known;
        bar->showLength(timeline_.length(), marks());
      }
      if (scout_) {
        const long checked = scout_->finished() ? timeline_.last() : scout_->frontier();
        if (checked != checkedTold_ &&
            (scout_->finished() || real - checkedToldAt_ >= kPlaceNews)) {
          bar->showChecked(checked);
          checkedTold_ = checked;
          checkedToldAt_ = real;
        }
      }
      const SeekBar::Place place{at_, settings_.paused, speed(), standing_};
      if (place != shownPlace_ &&
          (place.paused || place.speed != shownPlace_.speed ||
           place.settled != shownPlace_.settled || real - placeToldAt_ >= kPlaceNews)) {
        bar->showPlace(place);
        shownPlace_ = place;
        placeToldAt_ = real;
      }
      return;
    }
    // A seek is over well within a refresh: the bar says where it came to.
    if (seeking_) return;
    const bool wanted = settings_.paused || real - keyAt_ < kBarAfterKey;
    std::string line = wanted && !timeline_.empty() ? viewerBar(settings_, timeline_, at_) : "";
    if (line != shownNote_) {
      machine_.presentation().showNote(line);
      shownNote_ = std::move(line);
    }
  }

  // How the replay ended as the viewer played it: at its end (the scout finishes checking, and
  // its outcome is the replay's), or by the player's Escape.
  ReplayOutcome ended(const SessionEnding& ending) {
    seeking_ = false;
    if (!escaped_ && scout_) {
      scout_->finish();
      tellLines(checkedLines_.size());
      if (scout_->outcome()) return *scout_->outcome();
    }
    return {ending.status, replay_.divergence()};
  }

  // 1 once the round the replay is in has played its last step (its line is known then), else 0.
  std::size_t pastRound() const {
    if (timeline_.empty()) return 0;
    const ReplayPlace place = timeline_.place(at_);
    return place.step >= timeline_.roundSteps(place.round) ? 1 : 0;
  }

  Machine& machine_;
  PlayState& play_;
  Clock& realClock_;
  const Recording& recording_;
  ReplayTimeline timeline_;
  RoundLineSink lines_;
  // The rounds' lines as the scout checked them, and how many of them have been told.
  std::vector<std::string> checkedLines_;
  std::size_t linesTold_ = 0;
  ReplayCaptures captures_;
  std::optional<ReplayScout> scout_;

  ViewerSettings settings_;
  long at_ = 0;
  long round_ = 0;
  bool seeking_ = false;
  long target_ = 0;
  // The state is that of place at_: from a step's start or end until the round's set-up or
  // settlement begins.
  bool standing_ = false;
  std::optional<long> pendingSeek_;
  bool escaped_ = false;

  // The replay's clock: vBase_ on it was rBase_ on the machine's; it stands at frozen_ while
  // paused and at seekNow_ (jumping to every deadline) while seeking.
  Instant vBase_{};
  Instant rBase_{};
  Instant frozen_{};
  Instant seekNow_{};

  Instant keyAt_{};
  std::string shownNote_;
  // Nothing told yet (or to be told again): no speed at all.
  SeekBar::Place shownPlace_;
  Instant placeToldAt_{};
  std::size_t marksKnown_ = 0;
  long checkedTold_ = -1;
  Instant checkedToldAt_{};

  ReplayWaits waits_{*this, nullptr};
  QueuedToneGenerator tones_{*this, *this};
  Game game_;
  ReplayStepKeys keys_;
  GameSteps base_;
  ReplaySteps replay_;
};

ReplayOutcome watchReplay(Machine& machine, PlayState& play, SeededChance& chance,
                          const std::vector<std::filesystem::path>& glyphFolders,
                          const Recording& recording, RoundLineSink lines) {
  ReplayViewer viewer(machine, play, chance, glyphFolders, recording, std::move(lines));
  return viewer.run();
}

}  // namespace korva
