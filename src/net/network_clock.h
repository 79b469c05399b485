// The clock of a machine in a network game: the platform's own, except that every sleep also
// keeps the network side going, so keys, answers and the watch on silence never wait for the game
// (the arena's tone sweep, the bonus, a report) to finish what it is doing.
#pragma once

#include <functional>
#include <optional>

#include "net/network_side.h"
#include "platform/clock.h"
#include "platform/network.h"

namespace korva {

class NetworkClock final : public Clock {
 public:
  // The network side is looked after at least this often while the game sleeps.
  static constexpr Duration kLongestNap = std::chrono::milliseconds{20};

  // With a slice, sleeps are taken on the platform's clock in pieces of at most that length (a
  // window must keep its own events going); without, they wait on the network itself, which
  // wakes at the first message.
  NetworkClock(Clock& platform, Network& network, std::optional<Duration> slice);

  void attach(NetworkSide* side) { side_ = side; }

  Instant now() override { return platform_.now(); }
  // May throw NetworkBrokeOff: the game broke off while this machine slept.
  void sleepUntil(Instant deadline) override;
  // The same, but over as soon as `over()` holds once the network has been looked after: a
  // wait that news from the network ends ends when the news comes.
  void sleepUntil(Instant deadline, const std::function<bool()>& over);

 private:
  Clock& platform_;
  Network& network_;
  std::optional<Duration> slice_;
  NetworkSide* side_ = nullptr;
};

}  // namespace korva
