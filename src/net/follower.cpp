// The followed game's steps.
#include "net/follower.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "net/key_code.h"
#include "net/network_round.h"
#include "replay/recorder.h"
#include "replay/round_line.h"
#include "round/round.h"
#include "screens/round_report.h"
#include "screens/title.h"

namespace korva {
namespace {

// The session ended where the follower stands: thrown from inside its waits and rounds to the
// step it broke off, which ends the session there.
struct FeedEnded {
  std::string why;
};

template <typename Step>
SessionStepResult unlessEnded(Step&& step) {
  try {
    return step();
  } catch (const FeedEnded& ended) {
    return SessionEnding{0, ended.why};
  }
}

}  // namespace

class FollowerSteps::Keys final : public StepKeys {
 public:
  Keys(FollowerSteps& steps, const Game& game) : steps_(steps), game_(game) {}

  std::vector<int> ridersBackToPilot(long step) override {
    inputs_ = steps_.takeStep(step).inputs;
    std::vector<int> riders;
    for (int rider = 1; rider <= kRiderCount; ++rider) {
      const int machine = steeredBy_[rider];
      if (machine != kNoMachine && inputs_.leaving.has(machine)) {
        riders.push_back(rider);
        steeredBy_[rider] = kNoMachine;
      }
    }
    return riders;
  }

  std::vector<std::string> keysForStep(long) override {
    std::vector<std::string> keys;
    for (int machine = 1; machine <= kMostMachines; ++machine) {
      const KeyCode key = inputs_.keys[static_cast<std::size_t>(machine - 1)];
      if (key == kNoKey) continue;
      keys.emplace_back(roundKeyText(key));
      // Nothing after Escape is applied.
      if (key == kEscapeCode) {
        escapedBy_ = machine;
        break;
      }
      if (const auto rider = riderSteeredBy(key)) steeredBy_[*rider] = machine;
    }
    return keys;
  }

  int escapedBy() const { return escapedBy_; }

  void stepPlayed(long step) override {
    if ((step + 1) % kCheckEvery != 0 || !steps_.checks_) return;
    steps_.checks_(Check{.round = steps_.round_,
                         .steps = static_cast<std::uint32_t>(step + 1),
                         .final = false,
                         .checksum = gameChecksum(game_, steps_.chance_.generator())});
  }

 private:
  FollowerSteps& steps_;
  const Game& game_;
  StepInputs inputs_;
  int escapedBy_ = 0;
  // The machine whose key steered each rider last this round, as the machines note it.
  RiderTable<int> steeredBy_{};
};

FollowerSteps::FollowerSteps(ConfirmedFeed& feed, SeededChance& chance, CheckSink checks,
                             Recorder* recorder,
                             std::function<void(const std::string&)> stoppedLines)
    : feed_(feed),
      chance_(chance),
      checks_(std::move(checks)),
      recorder_(recorder),
      stoppedLines_(std::move(stoppedLines)) {}

FollowedStep FollowerSteps::takeStep(long step) {
  for (;;) {
    Followed item = feed_.next();
    if (auto* followed = std::get_if<FollowedStep>(&item)) {
      if (followed->round == round_ && followed->step == step) return *followed;
      continue;  // a step of a round already over, confirmed past its end
    }
    if (auto* ended = std::get_if<FollowedEnd>(&item)) throw FeedEnded{ended->why};
    // A report's end may be agreed before the last keys of its round are in.
    held_.push_back(std::move(item));
  }
}

Followed FollowerSteps::takeOther() {
  if (!held_.empty()) {
    Followed item = std::move(held_.front());
    held_.pop_front();
    return item;
  }
  for (;;) {
    Followed item = feed_.next();
    if (!std::holds_alternative<FollowedStep>(item)) return item;
  }
}

void FollowerSteps::waitOut(Game& game, double seconds) {
  // The wait lasts as long as it did in the session, so the recording keeps its length.
  const auto length = std::chrono::duration_cast<Duration>(
      std::chrono::duration<double>{std::clamp(seconds, 0.0, 86400.0)});
  game.clock.sleepUntil(game.clock.now() + length);
}

SessionStepResult FollowerSteps::showTitle(Game& game) {
  return unlessEnded([&]() -> SessionStepResult {
    drawTitle(game);
    for (;;) {
      Followed item = takeOther();
      if (auto* ended = std::get_if<FollowedEnd>(&item)) throw FeedEnded{ended->why};
      if (auto* title = std::get_if<FollowedTitle>(&item)) {
        waitOut(game, title->seconds);
        chance_.useSeed(title->title.seed);
        lastRound_ = title->title.lastRound;
        return kSessionGoesOn;
      }
    }
  });
}

SessionStepResult FollowerSteps::loadDigitGlyphs(Game& game) {
  return GameSteps{}.loadDigitGlyphs(game);
}

SessionStepResult FollowerSteps::playRound(Game& game) {
  const std::uint32_t next = round_ + 1;
  // A round the session ends inside stands where a replay of its recording reaches it: after its
  // last step begun, or where it began when the session ended before its arena was drawn.
  const std::uint64_t atStart = gameChecksum(game, chance_.generator());
  bool begun = false;
  const auto stopped = [&] {
    if (!stoppedLines_) return;
    const long steps = begun ? game.round.steps : 0;
    const std::uint64_t checksum = begun ? gameChecksum(game, chance_.generator()) : atStart;
    stoppedLines_(stoppedRoundLine(static_cast<long>(next), steps, game.session, checksum));
  };
  try {
    for (;;) {
      Followed item = takeOther();
      if (auto* ended = std::get_if<FollowedEnd>(&item)) throw FeedEnded{ended->why};
      if (auto* begins = std::get_if<FollowedRound>(&item); begins && begins->round == next) break;
    }
    round_ = next;
    begun = true;
    Keys keys(*this, game);
    std::optional<RecordingStepKeys> recorded;
    if (recorder_ != nullptr) recorded.emplace(keys, *recorder_, game, chance_);
    if (GameSteps{recorded ? static_cast<StepKeys*>(&*recorded) : &keys}.playRound(game)) {
      return SessionEnding{0, "machine " + std::to_string(keys.escapedBy()) + " ended the session"};
    }
  } catch (const FeedEnded& ended) {
    stopped();
    return SessionEnding{0, ended.why};
  }
  if (checks_) {
    checks_(Check{.round = round_,
                  .steps = static_cast<std::uint32_t>(game.round.steps),
                  .final = true,
                  .checksum = gameChecksum(game, chance_.generator())});
  }
  return kSessionGoesOn;
}

SessionStepResult FollowerSteps::flashArena(Game& game) {
  if (lastRound_ != 0 && round_ >= lastRound_) {
    return SessionEnding{0, "the session's " + std::to_string(lastRound_) + " rounds are played"};
  }
  return GameSteps{}.flashArena(game);
}

SessionStepResult FollowerSteps::showRoundReport(Game& game) {
  return unlessEnded([&]() -> SessionStepResult {
    for (;;) {
      Followed item = takeOther();
      if (auto* ended = std::get_if<FollowedEnd>(&item)) throw FeedEnded{ended->why};
      if (auto* wait = std::get_if<FollowedWait>(&item); wait && wait->wait == round_) {
        waitOut(game, wait->seconds);
        break;
      }
    }
    korva::showRoundReport(game);
    return kSessionGoesOn;
  });
}

}  // namespace korva
