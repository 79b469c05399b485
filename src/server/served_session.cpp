// A session on the server: its host side, its keys, its own game.
#include "server/served_session.h"

#include <chrono>
#include <utility>

#include "net/join_code.h"
#include "platform/system_random.h"

namespace korva {
namespace {

double secondsOf(Duration length) {
  return std::chrono::duration<double>(length).count();
}

}  // namespace

class ServedSession::FeedGame final : public RollbackGame {
 public:
  explicit FeedGame(SessionFollower& follower) : follower_(follower) {}

  void beginRound(std::uint32_t round) {
    round_ = round;
    step_ = 0;
  }

  // A round that plays as none plays only steps whose keys are all known: nothing is ever taken
  // back, so nothing is kept.
  void save(int) override {}
  void load(int) override {}
  StepResult advance(const StepInputs& inputs) override {
    follower_.tell(FollowedStep{round_, step_++, inputs});
    return {};
  }
  std::uint64_t savedChecksum(int) const override { return 0; }
  std::uint64_t liveChecksum() const override { return 0; }

 private:
  SessionFollower& follower_;
  std::uint32_t round_ = 0;
  long step_ = 0;
};

ServedSession::ServedSession(Network& shared, Clock& clock, ServedSessionSetup setup)
    : setup_(std::move(setup)),
      clock_(clock),
      network_(shared),
      follower_(FollowerSetup{setup_.glyphFolders, setup_.gameVersion, setup_.recording}),
      feed_(std::make_unique<FeedGame>(follower_)),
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

ServedSession::~ServedSession() = default;

void ServedSession::log(const std::string& line) const {
  if (setup_.log) setup_.log("session " + joinCodeText(setup_.code) + ": " + line);
}

void ServedSession::service() {
  if (over_) return;
  try {
    side_->service();
    takeFollowerNews();
    handAgreed();
  } catch (const NetworkBrokeOff& broken) {
    // The machines' games parted: every machine has been told, and the host side is closed.
    finish(broken.message);
    return;
  }
  if (side_->roster().count() > 0) {
    hadMachines_ = true;
  } else if (hadMachines_) {
    finish("its last machine left");
  }
  follower_.hand();
}

void ServedSession::takeFollowerNews() {
  for (const Check& check : follower_.takeChecks()) {
    side_->submitCheck(check);
    if (check.final) {
      // Its own game has played the round out: the report is up, and the next round may come.
      reportsOpened_[check.round] = clock_.now();
      side_->readyForRound(check.round + 1);
    }
  }
  for (const std::string& line : follower_.takeLines()) log(line);
  for (const std::string& note : follower_.takeNotes()) log(note);
}

void ServedSession::handAgreed() {
  const Instant now = clock_.now();
  if (!titleTold_ && side_->agreed()) {
    follower_.tell(FollowedTitle{*side_->agreed(), secondsOf(now - openedAt_)});
    titleTold_ = true;
    // Its own game draws no arena to wait for.
    side_->readyForRound(1);
  }
  for (std::uint32_t wait = waitsTold_ + 1; wait <= roundsTold_ && side_->waitOver(wait); ++wait) {
    const auto opened = reportsOpened_.find(wait);
    const double seconds = opened == reportsOpened_.end() ? 0 : secondsOf(now - opened->second);
    follower_.tell(FollowedWait{wait, seconds});
    waitsTold_ = wait;
    reportsOpened_.erase(reportsOpened_.begin(), reportsOpened_.upper_bound(wait));
  }
  const std::uint32_t next = roundsTold_ + 1;
  if (const auto machines = side_->roundMachines(next)) {
    keys_.start(*feed_, *machines, kNoMachine);
    feed_->beginRound(next);
    side_->beginRound(next, keys_);
    follower_.tell(FollowedRound{next, *machines});
    roundsTold_ = next;
  }
  if (roundsTold_ == 0) return;
  while (keys_.canAdvance()) keys_.advance(kNoKey);
}

void ServedSession::finish(const std::string& why) {
  if (over_) return;
  over_ = true;
  endedBecause_ = why;
  side_->leave();
  follower_.tell(FollowedEnd{why});
  follower_.hand();
  log("ended: " + why);
}

void ServedSession::end(const std::string& why) {
  finish(why);
}

}  // namespace korva
