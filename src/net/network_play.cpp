// The network game from title to end.
#include "net/network_play.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "core/colour_table.h"
#include "net/catching_up.h"
#include "net/network_clock.h"
#include "net/network_steps.h"
#include "net/shared_waits.h"
#include "platform/program_control.h"
#include "platform/silent_tones.h"
#include "replay/session_runs.h"

namespace korva {
namespace {

// The reason the game ended stays on the screen this long, or until a key.
constexpr Duration kEndingHeld = std::chrono::seconds{3};
constexpr int kEndingRow = 29;
// White in the title's palette and in the colour table's.
constexpr int kTitleWhite = 15;

std::string upperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The link's note goes where this machine presents its picture, beside the game, never into it.
NetworkSetup withLinkNote(NetworkSetup setup, Presentation& presentation) {
  if (!setup.linkNote) {
    setup.linkNote = [&presentation](const std::string& note) { presentation.showNote(note); };
  }
  return setup;
}

class NetworkRun {
 public:
  NetworkRun(Machine& machine, PlayState& state, Network& network, const NetworkPlay& play)
      : play_(play),
        clock_(machine.clock(), network, machine.serviceSlice()),
        side_(makeNetworkSide(network, clock_, withLinkNote(play.setup, machine.presentation()))),
        waits_(play.keys != nullptr ? *play.keys : machine.keyboard(), clock_, *side_,
               play.attended),
        catchingUp_(clock_, machine.presentation(), tones(machine)),
        chance_(state.generator),
        game_{state, waits_, catchingUp_, chance_, catchingUp_, catchingUp_, play.glyphFolders},
        onMachine_{game_, chance_, *side_, play.recorder, clock_},
        steps_(onMachine_, waits_, play.title, {.stats = play.stats, .stopped = play.roundLine}) {
    clock_.attach(side_.get());
    catchingUp_.behindWhen([this] { return steps_.behind(); });
    if (play_.recorder != nullptr) {
      play_.recorder->tellFailuresTo([note = play_.setup.note](const std::string& failure) {
        if (note) note(failure);
      });
    }
  }

  int run();

 private:
  ToneGenerator& tones(Machine& machine) {
    if (machine.sound() == nullptr) return silent_;
    return sound_.emplace(clock_, *machine.sound());
  }
  void writeRecording() const {
    if (play_.recorder != nullptr) play_.recorder->write();
  }
  int end(const SessionEnding& ending);
  void showEnding(const std::string& message, bool held);

  const NetworkPlay& play_;
  NetworkClock clock_;
  std::unique_ptr<NetworkSide> side_;
  SharedWaits waits_;
  SilentTones silent_;
  std::optional<QueuedToneGenerator> sound_;
  CatchingUp catchingUp_;
  SeededChance chance_;
  Game game_;
  SessionOnMachine onMachine_;
  NetworkSteps steps_;
};

int NetworkRun::run() {
  try {
    return end(runRecordedSteps(game_, onMachine_.chance, steps_, play_.recorder, play_.roundLine,
                                std::nullopt));
  } catch (const ProgramExit&) {
    side_->leave();
    writeRecording();
    throw;
  } catch (const NetworkSentElsewhere&) {
    // Sent on before anything was played: the join there records the session.
    side_->leave();
    throw;
  }
}

int NetworkRun::end(const SessionEnding& ending) {
  // A game that ended as sessions do still owes the others its last keys.
  if (ending.status == 0) {
    side_->finish();
  } else {
    side_->leave();
  }
  writeRecording();
  if (play_.setup.note) play_.setup.note(ending.message);
  if (play_.stats) {
    const NetworkTotals totals = side_->totals();
    play_.stats("sent " + std::to_string(totals.bytesSent) + " bytes in " +
                std::to_string(totals.packetsSent) + " packets");
  }
  if (play_.ending != NetworkPlay::Ending::Untold) {
    showEnding(ending.message, play_.ending == NetworkPlay::Ending::Held);
  }
  return ending.status;
}

void NetworkRun::showEnding(const std::string& message, bool held) {
  TextGrid& text = game_.play.display.text;
  std::string line = upperCase(message) + ".";
  line.resize(std::min<std::size_t>(line.size(), 79));
  // Under the reason on the title, "JOINING ..." or the machines in would tell of a session
  // that is over.
  if (steps_.inTitle()) clearTitleStatus(text);
  text.setPosition(kEndingRow, std::max(1, 40 - static_cast<int>(line.size()) / 2));
  text.setColour(steps_.inTitle() ? kTitleWhite : colour::kWhite);
  text.print(line);
  if (!held) {
    // Seen before the run ends, and nothing waited for.
    game_.presentation.waitUntilShown();
    return;
  }
  // The game is closed: the wait looks at this machine's keyboard only.
  waits_.closeWait();
  game_.keyboard.discardTypedKeys();
  const Instant until = clock_.now() + kEndingHeld;
  while (clock_.now() < until && game_.keyboard.pollKey().empty()) {
    clock_.sleepUntil(std::min(until, clock_.now() + SharedWaits::kLook));
  }
}

}  // namespace

int playNetworkGame(Machine& machine, PlayState& state, Network& network, const NetworkPlay& play) {
  NetworkRun run(machine, state, network, play);
  return run.run();
}

}  // namespace korva
