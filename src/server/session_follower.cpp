// The session's game on its own thread.
#include "server/session_follower.h"

#include <exception>

#include "net/follower_steps.h"
#include "net/network_side.h"
#include "platform/headless/headless_machine.h"
#include "platform/program_control.h"
#include "replay/recorder.h"
#include "replay/session_runs.h"

namespace korva {

// The clock the game waits on for its log: a wait ends once the log has news, whatever its
// deadline, for nothing else waits on it (the game's own pacing keeps the machine's clock, which
// jumps): so the game sleeps until the session has something for it.
class SessionFollower::LogWaits final : public Clock {
 public:
  LogWaits(SessionFollower& follower, ConfirmedLog& log) : follower_(follower), log_(log) {}
  Instant now() override {
    return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
  }
  void sleepUntil(Instant) override { follower_.waitForNews(log_); }

 private:
  SessionFollower& follower_;
  ConfirmedLog& log_;
};

SessionFollower::SessionFollower(FollowerSetup setup)
    : game_([this, setup = std::move(setup)] { run(setup); }) {}

SessionFollower::~SessionFollower() {
  end("the session ended");
  join();
}

void SessionFollower::join() {
  if (game_.joinable()) game_.join();
}

void SessionFollower::follow(const ConfirmedLog& log, Instant now) {
  if (!told_.title && log.title()) {
    unhanded_.emplace_back(*log.title());
    told_.title = true;
    structural_ = true;
  }
  for (std::uint32_t number = told_.rounds == 0 ? 1 : told_.rounds; number <= log.latestRound();
       ++number) {
    const ConfirmedLog::Round& round = *log.round(number);
    if (number > told_.rounds) {
      unhanded_.emplace_back(round.start);
      told_.rounds = number;
      told_.marked = 0;
      told_.through = 0;
      structural_ = true;
    }
    for (; told_.marked < round.marked.size(); ++told_.marked) {
      const auto& [step, inputs] = round.marked[told_.marked];
      unhanded_.emplace_back(Marked{number, step, inputs});
    }
    if (round.through > told_.through) {
      unhanded_.emplace_back(Through{number, round.through});
      told_.through = round.through;
    }
  }
  if (log.waitsOverThrough() > told_.waits) {
    told_.waits = log.waitsOverThrough();
    unhanded_.emplace_back(WaitsOver{static_cast<std::uint32_t>(told_.waits)});
    structural_ = true;
  }
  if (unhanded_.empty()) return;
  if (structural_ || !handedAt_ || now - *handedAt_ >= kHandEvery) {
    hand(true);
    handedAt_ = now;
  }
}

void SessionFollower::hand(bool now) {
  if (!now || unhanded_.empty()) return;
  {
    const std::lock_guard hold(lock_);
    // A game that has ended takes nothing more.
    if (!finished_) {
      for (News& news : unhanded_) news_.push_back(std::move(news));
    }
  }
  unhanded_.clear();
  structural_ = false;
  handed_.notify_one();
}

void SessionFollower::end(const std::string& why) {
  hand(true);
  {
    const std::lock_guard hold(lock_);
    if (ended_) return;
    ended_ = why;
  }
  handed_.notify_one();
}

void SessionFollower::waitForNews(ConfirmedLog& log) {
  std::deque<News> news;
  {
    std::unique_lock hold(lock_);
    handed_.wait(hold, [&] { return !news_.empty() || ended_; });
    if (news_.empty()) throw NetworkBrokeOff{*ended_};
    news.swap(news_);
  }
  for (const News& item : news) {
    if (const auto* title = std::get_if<TitleOver>(&item)) {
      log.endTitle(*title);
    } else if (const auto* start = std::get_if<Start>(&item)) {
      log.startRound(*start);
    } else if (const auto* marked = std::get_if<Marked>(&item)) {
      log.confirmThrough(marked->round, marked->step);
      log.confirm(marked->round, marked->step, marked->inputs);
    } else if (const auto* through = std::get_if<Through>(&item)) {
      log.confirmThrough(through->round, through->through);
    } else if (const auto* waits = std::get_if<WaitsOver>(&item)) {
      log.endWait(waits->wait);
    }
  }
}

std::vector<Check> SessionFollower::takeChecks() {
  const std::lock_guard hold(lock_);
  return std::exchange(checks_, {});
}

std::vector<std::string> SessionFollower::takeLines() {
  const std::lock_guard hold(lock_);
  return std::exchange(lines_, {});
}

std::vector<std::string> SessionFollower::takeNotes() {
  const std::lock_guard hold(lock_);
  return std::exchange(notes_, {});
}

bool SessionFollower::finished() const {
  const std::lock_guard hold(lock_);
  return finished_;
}

void SessionFollower::run(const FollowerSetup& setup) {
  const auto note = [this](const std::string& line) {
    const std::lock_guard hold(lock_);
    notes_.push_back(line);
  };
  const auto line = [this](const std::string& text) {
    const std::lock_guard hold(lock_);
    lines_.push_back(text);
  };
  try {
    std::optional<Recorder> recorder;
    if (setup.recording) {
      try {
        recorder.emplace(*setup.recording, setup.gameVersion);
        recorder->checkWritable();
        recorder->tellFailuresTo(note);
      } catch (const RecordingNotWritten& failure) {
        note(failure.what());
        recorder.reset();
      }
    }
    // Unpaced: the machine's clock jumps to each of the game's own deadlines; the game waits
    // only where the log has not yet what comes next.
    HeadlessMachine machine;
    PlayState state;
    SeededChance chance(state.generator);
    ConfirmedLog log;
    LogWaits waits(*this, log);
    FollowedWaits keyboard(log, waits);
    Game game{state,
              keyboard,
              machine.tones(),
              chance,
              machine.clock(),
              machine.presentation(),
              setup.glyphFolders};
    Follower follower{.game = game,
                      .chance = chance,
                      .log = log,
                      .recorder = recorder ? &*recorder : nullptr,
                      .waits = waits,
                      .checks = [this](const Check& check) {
                        const std::lock_guard hold(lock_);
                        checks_.push_back(check);
                      }};
    FollowerSteps steps(follower, keyboard, line);
    const SessionEnding ending =
        runRecordedSteps(game, chance, steps, follower.recorder, line, std::nullopt);
    if (!ending.message.empty()) note("its game ended: " + ending.message);
  } catch (const ProgramExit&) {
    note("its game stopped: the digit files cannot be used");
  } catch (const std::exception& error) {
    note(std::string{"its game stopped: "} + error.what());
  }
  const std::lock_guard hold(lock_);
  finished_ = true;
  news_.clear();
}

}  // namespace korva
