// The network session from title to end.
#include "net/network_play.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/colour_table.h"
#include "net/network_clock.h"
#include "net/network_round.h"
#include "net/shared_waits.h"
#include "platform/program_control.h"
#include "platform/silent_tones.h"
#include "replay/round_line.h"
#include "screens/round_report.h"
#include "session/session.h"

namespace korva {
namespace {

// The reason the session ended stays on the screen this long, or until a key.
constexpr Duration kEndingHeld = std::chrono::seconds{3};
constexpr int kEndingRow = 29;
// White in the title's palette and in the colour table's.
constexpr int kTitleWhite = 15;

double secondsBetween(Instant from, Instant to) {
  return std::chrono::duration<double>(to - from).count();
}

std::string milliseconds(Instant instant) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.3f",
                std::chrono::duration<double, std::milli>(instant.time_since_epoch()).count());
  return text.data();
}

std::string statsLine(std::uint32_t round, const NetworkRoundStats& stats) {
  return "round " + std::to_string(round) + " first step at " + milliseconds(stats.firstStep) +
         " ms, " + std::to_string(stats.steps) + " steps, " +
         std::to_string(stats.rollback.rollbacks) + " rollbacks (deepest " +
         std::to_string(stats.rollback.deepestRollback) + ", " +
         std::to_string(stats.rollback.stepsReplayed) + " steps played again), " +
         std::to_string(stats.stalls) + " waits at the window";
}

std::string upperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

struct EscapeEnded {
  std::string message;
};

// Where the session stands, so an ending is written down in the right place.
enum class Stage { Title, Round, Report, Between };

class Session {
 public:
  Session(NetworkMachine& machine, Network& network, const NetworkPlay& play)
      : play_(play),
        clock_(machine.clock, network, machine.serviceSlice),
        side_(makeNetworkSide(network, clock_, play.session)),
        waits_(machine.keyboard, clock_, *side_, play.attended),
        game_{machine.display,     waits_, tones(machine), chance_, clock_, machine.presentation,
              machine.glyphFolders} {
    clock_.attach(side_.get());
  }

  int run();

 private:
  ToneGenerator& tones(NetworkMachine& machine) {
    if (machine.sound == nullptr) return silent_;
    return sound_.emplace(clock_, *machine.sound);
  }
  Recording* recording() { return play_.recorder ? &play_.recorder->recording() : nullptr; }
  void playRounds();
  // Notes in the recording that the session ended where it stood, and writes it.
  void recordEnding();
  void writeRecording();
  int end(int status, const std::string& message);
  void showEnding(const std::string& message);

  const NetworkPlay& play_;
  NetworkClock clock_;
  std::unique_ptr<NetworkSide> side_;
  SharedWaits waits_;
  SilentTones silent_;
  std::optional<QueuedToneGenerator> sound_;
  SeededChance chance_;
  Game game_;
  RollbackRound rollback_;
  Stage stage_ = Stage::Title;
};

int Session::run() {
  try {
    playRounds();
    const std::uint32_t rounds = side_->agreed()->lastRound;
    return end(0, "the session's " + std::to_string(rounds) + " rounds are played");
  } catch (const EscapeEnded& escape) {
    return end(0, escape.message);
  } catch (const NetworkBrokeOff& over) {
    return end(1, over.message);
  } catch (const ProgramExit&) {
    side_->leave();
    recordEnding();
    throw;
  }
}

void Session::playRounds() {
  const Instant titleShown = clock_.now();
  showNetworkTitle(game_, *side_, waits_, play_.title);
  if (Recording* r = recording()) r->title = {false, secondsBetween(titleShown, clock_.now())};
  stage_ = Stage::Between;
  const TitleOver agreed = *side_->agreed();
  chance_.useSeed(agreed.seed);

  GameSteps{}.loadDigitGlyphs(game_);
  game_.display.setMode(DisplayMode::Graphics640x480);
  game_.display.clearScreen();
  chance_.seedFromClock();
  if (Recording* r = recording()) r->seed = chance_.seed();

  for (std::uint32_t round = 1;; ++round) {
    applyColourTable(game_.display.frame);
    RecordedRound* record = recording() ? &recording()->rounds.emplace_back() : nullptr;
    NetworkRoundStats stats;
    stage_ = Stage::Round;
    const RoundEnding ending =
        playNetworkRound(game_, chance_, *side_, rollback_, round, record, stats);
    stage_ = Stage::Between;
    if (play_.stats) play_.stats(statsLine(round, stats));
    if (ending.kind == RoundEnding::Kind::Escape) {
      writeRecording();
      throw EscapeEnded{"machine " + std::to_string(ending.machine) + " ended the session"};
    }
    if (play_.roundLine) {
      play_.roundLine(roundLine(round, game_.round.steps, true, game_.session,
                                gameChecksum(game_, chance_.generator())));
    }
    writeRecording();
    if (agreed.lastRound != 0 && round >= agreed.lastRound) return;
    flashArena(game_);
    stage_ = Stage::Report;
    const Instant reportShown = clock_.now();
    waits_.openWait(round);
    showRoundReport(game_);
    waits_.closeWait();
    if (record != nullptr)
      record->report = WaitEnding{false, secondsBetween(reportShown, clock_.now())};
    stage_ = Stage::Between;
  }
}

void Session::recordEnding() {
  Recording* r = recording();
  if (r == nullptr) return;
  if (stage_ == Stage::Title) r->title = {true, 0};
  if (stage_ == Stage::Report && !r->rounds.empty()) r->rounds.back().report = WaitEnding{true, 0};
  writeRecording();
}

void Session::writeRecording() {
  if (play_.recorder == nullptr) return;
  try {
    play_.recorder->write();
  } catch (const std::runtime_error& error) {
    if (play_.session.note) play_.session.note(error.what());
  }
}

int Session::end(int status, const std::string& message) {
  // A session that ended as sessions do still owes the others its last keys.
  if (status == 0) {
    side_->finish();
  } else {
    side_->leave();
  }
  recordEnding();
  if (play_.session.note) play_.session.note(message);
  if (play_.stats) {
    const NetworkTotals totals = side_->totals();
    play_.stats("sent " + std::to_string(totals.bytesSent) + " bytes in " +
                std::to_string(totals.packetsSent) + " packets");
  }
  if (play_.holdEnding) showEnding(message);
  return status;
}

void Session::showEnding(const std::string& message) {
  TextGrid& text = game_.display.text;
  std::string line = upperCase(message) + ".";
  line.resize(std::min<std::size_t>(line.size(), 79));
  text.setPosition(kEndingRow, std::max(1, 40 - static_cast<int>(line.size()) / 2));
  text.setColour(stage_ == Stage::Title ? kTitleWhite : colour::kWhite);
  text.print(line);
  // The session is closed: the wait looks at this machine's keyboard only.
  waits_.closeWait();
  game_.keyboard.discardTypedKeys();
  const Instant until = clock_.now() + kEndingHeld;
  while (clock_.now() < until && game_.keyboard.pollKey().empty()) {
    clock_.sleepUntil(std::min(until, clock_.now() + SharedWaits::kLook));
  }
}

}  // namespace

int playNetworkSide(NetworkMachine& machine, Network& network, const NetworkPlay& play) {
  Session session(machine, network, play);
  return session.run();
}

}  // namespace korva
