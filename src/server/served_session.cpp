// A session on the server: its host side, its keys, its own game.
#include "server/served_session.h"

#include <utility>

#include "net/join_code.h"
#include "platform/system_random.h"

namespace korva {
class ServedSession::NoSteps final : public RollbackGame {
 public:
  void save(int) override {}
  void load(int) override {}
  StepResult advance(const StepInputs&) override { return {}; }
  std::uint64_t savedChecksum(int) const override { return 0; }
  std::uint64_t liveChecksum() const override { return 0; }
};

ServedSession::ServedSession(Network& shared, Clock& clock, ServedSessionSetup setup)
    : setup_(std::move(setup)),
      clock_(clock),
      network_(shared),
      follower_(FollowerSetup{setup_.glyphFolders, setup_.gameVersion, setup_.recording}),
      noSteps_(std::make_unique<NoSteps>()),
      openedAt_(clock.now()) {
  NetworkSetup net;
  net.role = NetworkRole::Host;
  net.code = setup_.code;
  net.gameVersion = setup_.gameVersion;
  // Sessions opened in the same hundredth of a second must not share the time of day's seed.
  net.seed = systemRandomWord();
  net.note = [this](const std::string& line) { log(line); };
  net.server = true;
  net.titleRule = setup_.kind == SessionKind::Private ? TitleRule::Kind::StarterKey
                                                      : TitleRule::Kind::Countdown;
  net.linkBase = setup_.linkBase;
  side_ = makeNetworkSide(network_, clock_, std::move(net));
}

ServedSession::~ServedSession() {
  // The session's game ends where it stands, and its last words reach the log.
  follower_.end(endedBecause_.empty() ? "the session ended" : endedBecause_);
  follower_.join();
  for (const std::string& line : follower_.takeLines()) log(line);
  for (const std::string& note : follower_.takeNotes()) log(note);
}

void ServedSession::log(const std::string& line) const {
  if (setup_.log) setup_.log("session " + joinCodeText(setup_.code) + ": " + line);
}

void ServedSession::service() {
  if (over_) return;
  try {
    side_->service();
    takeFollowerNews();
    keepKeys();
  } catch (const NetworkBrokeOff& broken) {
    // The machines' games parted: every machine has been told, and the host side is closed.
    finish(broken.message);
    return;
  }
  if (side_->roster().count() > 0) {
    hadMachines_ = true;
  } else if (hadMachines_) {
    finish("its last machine left");
    return;
  }
  follower_.follow(side_->log(), clock_.now());
}

void ServedSession::takeFollowerNews() {
  for (const Check& check : follower_.takeChecks()) {
    side_->submitCheck(check);
    // Its own game has played the round out: the next round may come.
    if (check.final) side_->readyForRound(check.round + 1);
  }
  for (const std::string& line : follower_.takeLines()) log(line);
  for (const std::string& note : follower_.takeNotes()) log(note);
}

void ServedSession::keepKeys() {
  if (!titleSeen_ && side_->agreed()) {
    titleSeen_ = true;
    // Its own game draws no arena to wait for.
    side_->readyForRound(1);
  }
  // A round the host side has started: its keys are kept from now on, into the session's log.
  const std::uint32_t next = roundsKept_ + 1;
  if (const auto machines = side_->roundMachines(next)) {
    keys_.start(*noSteps_, *machines, kNoMachine);
    side_->beginRound(next, keys_);
    roundsKept_ = next;
  }
}

void ServedSession::finish(const std::string& why) {
  if (over_) return;
  over_ = true;
  endedBecause_ = why;
  side_->leave();
  follower_.follow(side_->log(), clock_.now());
  follower_.end(why);
  log("ended: " + why);
}

void ServedSession::end(const std::string& why) {
  finish(why);
}

}  // namespace korva
