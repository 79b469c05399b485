// The session server's load: many bot machines over real sockets on loopback, each asking the
// server for quick play and playing its sessions as a machine does, on the game's own network
// side (the joiner's side, the rollback round's keys, the eased step clock), typing random keys
// at random steps and ending each report with a key after a while. A bot does not draw its
// rounds as it plays them: it plays the game on the steps every machine has confirmed, as a
// follower does, which is all it needs to know each round's end and to send the server the
// same checks a machine sends. Bounded in bots and in time; it ends by itself.
//
//   korva_load --server 127.0.0.1:PORT --sessions N [--seconds S] [--threads T]
//              [--keys-every STEPS] [--seed X]
//
// It prints, for the steady part of the run (from the last session's first round on), the
// sessions formed, rounds played, steps per second per session, and how far each round's steps
// were stretched past their beat: the most, and the 99th hundredth.
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/colour_table.h"
#include "core/version.h"
#include "net/join_code.h"
#include "net/joiner_side.h"
#include "net/key_code.h"
#include "net/network_round.h"
#include "net/rollback.h"
#include "net/step_clock.h"
#include "net/step_inputs.h"
#include "platform/decimal_number.h"
#include "platform/enet/enet_network.h"
#include "platform/headless/headless_machine.h"
#include "platform/headless/steady_clock.h"
#include "platform/random_generator.h"
#include "replay/recorder.h"
#include "round/round.h"
#include "round/settlement.h"
#include "screens/round_report.h"
#include "screens/title.h"
#include "session/glyph_loading.h"
#include "session/session.h"

namespace korva {
namespace {

constexpr int kMostSessions = 300;
constexpr int kMostSeconds = 900;
constexpr int kMostThreads = 64;
// On average one key in this many steps unless told (--keys-every): about one a second, which
// leaves rounds about as long as people's (keys at every other step would put riders out at
// once, and a server whose sessions spend their time between rounds carries little).
constexpr int kStepsAKey = 100;
// The server takes at most a few connects from one address at once (a flood from one address
// cannot lock others out): the bots come one after another, this far apart.
constexpr Duration kBotsApart = std::chrono::milliseconds{8};
// A report lasts a while before the bot's key ends it.
constexpr Duration kLeastReport = std::chrono::milliseconds{500};
constexpr Duration kMostReport = std::chrono::milliseconds{2500};

struct Options {
  std::string address = "127.0.0.1";
  std::uint16_t port = 25800;
  int sessions = 10;
  int seconds = 60;
  int threads = 4;
  std::uint64_t seed = 1;
  int stepsAKey = kStepsAKey;
  std::string dataFolder;
};

// A round as a bot saw it: its first step's moment on the beat, its last step's, its steps.
struct PlayedRound {
  Instant firstStep{};
  Instant lastStep{};
  long steps = 0;
};

// The game a bot's rollback round keeps keys for: the bot plays no guesses, only the confirmed
// steps on its own game.
class KeysOnly final : public RollbackGame {
 public:
  void save(int) override {}
  void load(int) override {}
  StepResult advance(const StepInputs&) override { return {}; }
  std::uint64_t savedChecksum(int) const override { return 0; }
  std::uint64_t liveChecksum() const override { return 0; }
};

class Bot {
 public:
  Bot(const EnetLibrary& library, const Options& options, std::uint64_t seed, Clock& clock,
      Instant comesAt)
      : library_(library),
        options_(options),
        clock_(clock),
        keys_(seed),
        comesAt_(comesAt),
        chance_(state_.generator),
        game_{state_,           machine_.keyboard(),     machine_.tones(),    chance_,
              machine_.clock(), machine_.presentation(), {options.dataFolder}} {}

  // The bot's socket once it has come, for the wait; -1 before (poll(2) passes it over).
  int socket() const { return network_ ? network_->socketHandle() : -1; }
  bool ended() const { return ended_.has_value(); }
  const std::optional<std::string>& endedBecause() const { return ended_; }
  const std::string& code() const { return code_; }
  const std::vector<PlayedRound>& rounds() const { return rounds_; }
  long stalls() const { return stalls_; }

  // Does what is due now; returns when the bot next wants a turn.
  Instant turn() {
    const Instant now = clock_.now();
    if (ended_) return now + std::chrono::seconds{1};
    if (!side_) {
      if (now < comesAt_) return comesAt_;
      come();
    }
    try {
      side_->service();
      play(now);
      side_->service();
    } catch (const NetworkBrokeOff& broken) {
      ended_ = broken.message;
      return now + std::chrono::seconds{1};
    }
    Instant next = now + std::chrono::milliseconds{5};
    if (beat_ && !roundOver_) next = std::min(next, beat_->nextStep());
    if (reportKeyAt_) next = std::min(next, *reportKeyAt_);
    return std::max(next, now);
  }

  void leave() {
    if (!ended_) ended_ = "the load's time is up";
    if (side_) side_->leave();
  }

 private:
  void come() {
    network_ = EnetNetwork::join(library_, options_.address, options_.port);
    NetworkSetup setup;
    setup.role = NetworkRole::Joiner;
    setup.ask = SessionAsk::QuickPlay;
    setup.gameVersion = std::string{kGameVersion};
    setup.hostName = options_.address + ":" + std::to_string(options_.port);
    setup.sessionLink = [this](const std::string& link) {
      code_ = link.substr(link.find('#') + 1);
    };
    side_ = std::make_unique<JoinerSide>(*network_, clock_, std::move(setup));
  }

  enum class Stage { Title, WaitingForStart, Playing, Report };

  void play(Instant now) {
    switch (stage_) {
      case Stage::Title:
        if (!side_->agreed()) return;
        // The session loop's start: the title, the digit files, the mode, the seed.
        drawTitle(game_);
        GameSteps{}.loadDigitGlyphs(game_);
        state_.display.setMode(DisplayMode::Graphics640x480);
        state_.display.clearScreen();
        chance_.useSeed(side_->agreed()->seed);
        chance_.seedFromClock();
        return openRound();
      case Stage::WaitingForStart: {
        const auto start = side_->roundStart(round_);
        if (!start) return;
        rollback_.start(keysOnly_, *side_->roundMachines(round_), side_->localMachine());
        side_->beginRound(round_, rollback_);
        beat_.emplace(*start, kStepLength);
        played_ = {};
        followed_ = 0;
        roundOver_ = false;
        stage_ = Stage::Playing;
        [[fallthrough]];
      }
      case Stage::Playing:
        stepOnBeat(now);
        follow();
        return;
      case Stage::Report:
        if (reportKeyAt_ && now >= *reportKeyAt_) {
          side_->keyInWait(round_);
          reportKeyAt_.reset();
        }
        if (!side_->waitOver(round_)) return;
        ++round_;
        return openRound();
    }
  }

  void openRound() {
    applyColourTable(state_.display.frame);
    setUpRound(game_);
    side_->readyForRound(round_);
    stage_ = Stage::WaitingForStart;
  }

  // The bot's own steps on the eased beat, a random key now and then.
  void stepOnBeat(Instant now) {
    bool stepped = false;
    while (!roundOver_ && now >= beat_->nextStep()) {
      if (!rollback_.canAdvance()) {
        if (!stalled_) ++stalls_;
        stalled_ = true;
        break;
      }
      stalled_ = false;
      KeyCode key = kNoKey;
      if (keys_.next() % static_cast<std::uint64_t>(options_.stepsAKey) == 0) {
        key = static_cast<KeyCode>(1 + keys_.next() % SteeringKeyTable.size());
      }
      if (rollback_.current() == 0) played_.firstStep = now;
      rollback_.advance(key);
      played_.lastStep = now;
      beat_->stepped(now, side_->aheadOfSlowest());
      side_->setLateness(beat_->lateness(now));
      stepped = true;
    }
    if (stepped) side_->keysPlayed();
  }

  // The bot's game on every confirmed step, its checks to the server, the round's end.
  void follow() {
    const long confirmed = rollback_.confirmed();
    while (!roundOver_ && followed_ < confirmed) {
      const long step = followed_++;
      const StepResult result = playStepInputs(game_, rollback_.inputsOf(step));
      if (result.outcome == StepOutcome::EscapePressed) {
        ended_ = "a machine ended the session";
        return;
      }
      if (followed_ % kCheckEvery == 0) {
        side_->submitCheck(Check{.round = round_,
                                 .steps = static_cast<std::uint32_t>(followed_),
                                 .final = false,
                                 .checksum = state_.checksum()});
      }
      if (result.outcome == StepOutcome::RoundOver) endRound(step);
    }
  }

  void endRound(long lastStep) {
    roundOver_ = true;
    played_.steps = lastStep + 1;
    rounds_.push_back(played_);
    settleRoundWithBonus(game_);
    side_->submitCheck(Check{.round = round_,
                             .steps = static_cast<std::uint32_t>(state_.round.steps),
                             .final = true,
                             .checksum = state_.checksum()});
    flashArena(game_);
    // The report as a machine counts it; the bot's key ends its wait a while later.
    showRoundReport(game_);
    const double share = static_cast<double>(keys_.next() % 1000) / 1000.0;
    reportKeyAt_ = clock_.now() + kLeastReport +
                   std::chrono::duration_cast<Duration>((kMostReport - kLeastReport) * share);
    stage_ = Stage::Report;
  }

  const EnetLibrary& library_;
  const Options& options_;
  Clock& clock_;
  RandomGenerator keys_;
  Instant comesAt_;
  std::unique_ptr<EnetNetwork> network_;
  HeadlessMachine machine_;
  PlayState state_;
  SeededChance chance_;
  Game game_;
  std::unique_ptr<JoinerSide> side_;
  KeysOnly keysOnly_;
  RollbackRound rollback_;
  std::optional<StepClock> beat_;
  Stage stage_ = Stage::Title;
  std::uint32_t round_ = 1;
  long followed_ = 0;
  bool roundOver_ = false;
  bool stalled_ = false;
  long stalls_ = 0;
  PlayedRound played_;
  std::vector<PlayedRound> rounds_;
  std::optional<Instant> reportKeyAt_;
  std::optional<std::string> ended_;
  std::string code_;
};

// One thread's bots, served in turn, waiting on all their sockets at once.
void runBots(std::vector<std::unique_ptr<Bot>>& bots, Clock& clock, Instant until) {
  std::vector<pollfd> sockets(bots.size());
  while (clock.now() < until) {
    Instant next = until;
    for (std::size_t i = 0; i < bots.size(); ++i) {
      next = std::min(next, bots[i]->turn());
      sockets[i] = {bots[i]->socket(), POLLIN, 0};
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - clock.now());
    ::poll(sockets.data(), sockets.size(), static_cast<int>(std::max<long>(0, wait.count())));
  }
  for (auto& bot : bots) bot->leave();
}

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  if (const char* data = std::getenv("KORVA_DATA_DIR")) options.dataFolder = data;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const std::string_view value = argv[i + 1];
    if (name == "--server") {
      const auto colon = value.rfind(':');
      const auto port = colon == std::string_view::npos
                            ? std::nullopt
                            : parseDecimal<std::uint16_t>(value.substr(colon + 1), 1, 65535);
      if (!port) return std::nullopt;
      options.address = std::string{value.substr(0, colon)};
      options.port = *port;
    } else if (name == "--sessions") {
      const auto n = parseDecimal<int>(value, 1, kMostSessions);
      if (!n) return std::nullopt;
      options.sessions = *n;
    } else if (name == "--seconds") {
      const auto n = parseDecimal<int>(value, 1, kMostSeconds);
      if (!n) return std::nullopt;
      options.seconds = *n;
    } else if (name == "--threads") {
      const auto n = parseDecimal<int>(value, 1, kMostThreads);
      if (!n) return std::nullopt;
      options.threads = *n;
    } else if (name == "--keys-every") {
      const auto n = parseDecimal<int>(value, 1, 100000);
      if (!n) return std::nullopt;
      options.stepsAKey = *n;
    } else if (name == "--seed") {
      const auto n = parseDecimal<std::uint64_t>(value, 0, UINT64_MAX);
      if (!n) return std::nullopt;
      options.seed = *n;
    } else {
      return std::nullopt;
    }
  }
  // Only loopback: the load never leaves the machine.
  if (options.address.rfind("127.", 0) != 0) return std::nullopt;
  return options;
}

double milliseconds(Duration length) {
  return std::chrono::duration<double, std::milli>(length).count();
}

int run(const Options& options) {
  EnetLibrary library;
  SteadyClock clock;
  const int botCount = options.sessions * kMostMachines;
  std::vector<std::vector<std::unique_ptr<Bot>>> threads(static_cast<std::size_t>(options.threads));
  const Instant began = clock.now();
  for (int i = 0; i < botCount; ++i) {
    threads[static_cast<std::size_t>(i % options.threads)].push_back(std::make_unique<Bot>(
        library, options, options.seed * 1000003u + static_cast<std::uint64_t>(i), clock,
        began + kBotsApart * i));
  }
  const Instant until = began + std::chrono::seconds{options.seconds};
  std::vector<std::thread> running;
  for (auto& bots : threads) {
    running.emplace_back([&bots, &clock, until] { runBots(bots, clock, until); });
  }
  for (std::thread& thread : running) thread.join();

  // The steady part: from the moment every session has played a step.
  std::map<std::string, int> sessions;
  std::map<std::string, int> endings;
  Instant steadyFrom = began;
  for (const auto& bots : threads) {
    for (const auto& bot : bots) {
      if (!bot->code().empty()) ++sessions[bot->code()];
      if (bot->endedBecause()) ++endings[*bot->endedBecause()];
      if (!bot->rounds().empty())
        steadyFrom = std::max(steadyFrom, bot->rounds().front().firstStep);
    }
  }
  std::vector<double> stretches;
  long steps = 0;
  long rounds = 0;
  long stalls = 0;
  Duration inRounds{};
  for (const auto& bots : threads) {
    for (const auto& bot : bots) {
      stalls += bot->stalls();
      for (const PlayedRound& round : bot->rounds()) {
        if (round.firstStep < steadyFrom || round.steps < 2) continue;
        ++rounds;
        steps += round.steps;
        inRounds += round.lastStep - round.firstStep;
        const Duration nominal = kStepLength * (round.steps - 1);
        stretches.push_back(milliseconds(round.lastStep - round.firstStep - nominal));
      }
    }
  }
  std::sort(stretches.begin(), stretches.end());
  const double steadySeconds = std::chrono::duration<double>(until - steadyFrom).count();
  int full = 0;
  for (const auto& [code, machines] : sessions) full += machines == kMostMachines ? 1 : 0;
  std::printf("bots %d sessions %zu (%d of four) steady %.1f s\n", botCount, sessions.size(), full,
              steadySeconds);
  // Each round's steps, as every bot of its session played them, over the time they took.
  const double pace =
      inRounds > Duration::zero()
          ? static_cast<double>(steps - rounds) / std::chrono::duration<double>(inRounds).count()
          : 0.0;
  std::printf("rounds %ld steps %ld in rounds %.1f steps a second stalls %ld\n",
              rounds / kMostMachines, steps / kMostMachines, pace, stalls);
  if (!stretches.empty()) {
    const auto at = [&](double share) {
      return stretches[std::min(
          stretches.size() - 1,
          static_cast<std::size_t>(share * static_cast<double>(stretches.size())))];
    };
    std::printf("round stretch ms: median %.1f p99 %.1f most %.1f\n", at(0.5), at(0.99),
                stretches.back());
  }
  for (const auto& [why, count] : endings) std::printf("ended: %d %s\n", count, why.c_str());
  return 0;
}

}  // namespace
}  // namespace korva

int main(int argc, char** argv) {
  const auto options = korva::parse(argc, argv);
  if (!options) {
    std::cerr << "Usage: korva_load --server 127.0.0.1:PORT --sessions N (1-300) [--seconds S "
                 "(1-900)] [--threads T] [--keys-every STEPS] [--seed X]\n";
    return 2;
  }
  return korva::run(*options);
}
