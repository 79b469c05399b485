// The replay that plays ahead.
#include "replay/replay_scout.h"

#include <functional>
#include <utility>

#include "platform/program_control.h"
#include "platform/silent_tones.h"
#include "replay/replayer.h"

namespace korva {
namespace {

// Time on the scout's own clock jumps to every deadline: it waits for nothing.
class InstantClock final : public Clock {
 public:
  Instant now() override { return now_; }
  void sleepUntil(Instant deadline) override { now_ = std::max(now_, deadline); }

 private:
  Instant now_{};
};

class NoScreen final : public Presentation {
 public:
  void waitUntilShown() override {}
};

// Thrown from a step's start to end a slice; the scout's state stays as it was, and the next
// slice goes on from it.
struct SliceOver {};

}  // namespace

// Everything the scout plays with, and the steps it plays.
class ReplayScout::Run final : public ReplayPlaceWatch, public ForwardingSteps {
 public:
  Run(ReplayScout& scout, const Recording& recording, const DigitCells& digits,
      ReplayCaptures& captures, RoundLineSink lines)
      // As the steps it goes around (not a copy of them, which a ReplaySteps would pick).
      : ForwardingSteps(static_cast<SessionSteps&>(replay_)),
        scout_(scout),
        captures_(captures),
        chance_(play_.generator, recording.seed),
        game_{.play = play_,
              .keyboard = waits_,
              .tones = tones_,
              .chance = chance_,
              .clock = clock_,
              .presentation = screen_,
              .digits = digits},
        keys_(game_, waits_),
        base_(&keys_),
        replay_(base_, recording, keys_, waits_, ReplayPace::AtOnce, std::move(lines)) {
    keys_.setWatch(this);
  }

  // Plays until `stop` says so at a step's start; false once the session has ended.
  bool play(const std::function<bool(long)>& stop) {
    stop_ = &stop;
    try {
      const SessionEnding ending =
          begun_ ? continueSession(game_, *this) : runSession(game_, *this);
      scout_.outcome_ = ReplayOutcome{ending.status, replay_.divergence()};
      return false;
    } catch (const SliceOver&) {
      begun_ = true;
      return true;
    } catch (const ProgramExit& exit) {
      // Nothing of the scout's own stops the program; should anything, the replay is over.
      scout_.outcome_ = ReplayOutcome{exit.status, replay_.divergence()};
      return false;
    }
  }

  // The digits are the viewer's, already loaded: a file that cannot be used stops the viewer.
  SessionStepResult loadDigitGlyphs(Game&) override { return kSessionGoesOn; }
  SessionStepResult playRound(Game& game) override { return tellWinner(inner().playRound(game)); }
  SessionStepResult continueRound(Game& game) override {
    return tellWinner(inner().continueRound(game));
  }

  void stepBegins(long round, long step) override {
    const long at = scout_.timeline_.number({round, step});
    scout_.frontier_ = std::max(scout_.frontier_, at);
    if (step % ReplayCaptures::kSpacing == 0) captures_.keep(at, play_);
    // Not again at the step the slice began at.
    if (at > sliceBegan_ && (*stop_)(at)) {
      sliceBegan_ = at;
      throw SliceOver{};
    }
  }
  void stepEnded(long round, long step) override {
    scout_.frontier_ = std::max(scout_.frontier_, scout_.timeline_.number({round, step + 1}));
  }

 private:
  SessionStepResult tellWinner(SessionStepResult end) {
    if (!end) scout_.winners_.push_back(play_.session.roundWinner);
    return end;
  }

  ReplayScout& scout_;
  ReplayCaptures& captures_;
  PlayState play_;
  InstantClock clock_;
  ReplayWaits waits_{clock_, nullptr};
  SilentTones tones_;
  NoScreen screen_;
  SeededChance chance_;
  Game game_;
  ReplayStepKeys keys_;
  GameSteps base_;
  ReplaySteps replay_;
  const std::function<bool(long)>* stop_ = nullptr;
  bool begun_ = false;
  long sliceBegan_ = -1;
};

ReplayScout::ReplayScout(const Recording& recording, const ReplayTimeline& timeline,
                         const DigitCells& digits, ReplayCaptures& captures, RoundLineSink lines)
    : timeline_(timeline),
      run_(std::make_unique<Run>(
          *this, recording, digits, captures,
          lines ? std::move(lines) : [](const std::string&) {})) {}

ReplayScout::~ReplayScout() = default;

template <typename Stop>
void ReplayScout::playWhile(Stop&& stop) {
  if (finished()) return;
  const std::function<bool(long)> stopAt = std::forward<Stop>(stop);
  run_->play(stopAt);
}

void ReplayScout::playUntil(Clock& clock, Instant until) {
  playWhile([&clock, until](long) { return clock.now() >= until; });
}

void ReplayScout::playPast(long at) {
  while (!finished() && frontier_ <= at) {
    playWhile([at](long place) { return place > at; });
  }
}

}  // namespace korva
