// What a rough link does to the datagrams going one way along it, as plain logic the relay
// applies and the tests check: each datagram may be lost, is delayed with jitter, may come twice
// and may be held back so that later ones overtake it; and what went through, counted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/random_generator.h"

namespace korva {

struct LinkFaults {
  double loss = 0;         // of each datagram: it never arrives
  Duration delay{};        // on the way, on average
  Duration jitter{};       // the delay varies evenly by this much either side
  double duplication = 0;  // of each datagram that arrives: a second copy arrives too
  double reordering = 0;   // of each datagram that arrives: held back past those after it
};

// Reads "LOSS,DELAY,JITTER,DUPLICATION,REORDERING" with the rates in percent and the times in
// milliseconds: "10,100,50,2,2". Nothing when the text is not that.
std::optional<LinkFaults> parseLinkFaults(std::string_view text);

// A held-back datagram waits this much longer than its own delay, enough for the next few to
// pass it on any link this models.
inline constexpr Duration kReorderHold = std::chrono::milliseconds{40};

// One direction of a link: the times at which a datagram handed in comes out.
class FaultyLink {
 public:
  FaultyLink(const LinkFaults& faults, std::uint64_t seed);
  // A datagram that came in at `at`: when each copy of it goes out (none: lost).
  std::vector<Instant> pass(Instant at);

 private:
  Duration oneDelay();
  bool chance(double probability) { return generator_.nextUnit() < probability; }

  LinkFaults faults_;
  RandomGenerator generator_;
};

// What one direction carried: datagrams in and out, those lost on the way, how long those that
// passed were held on average, and the longest time between two that went out, which is the
// longest the far end heard nothing.
class LinkTally {
 public:
  void cameIn() { ++in_; }
  // A datagram that came in and will never go out.
  void lost() { ++lost_; }
  // A datagram that came in will go out after `delay` (its first copy, if it comes twice).
  void passes(Duration delay) {
    ++passed_;
    delays_ += delay;
  }
  void wentOut(Instant at);

  std::uint64_t in() const { return in_; }
  std::uint64_t out() const { return out_; }
  std::uint64_t lostCount() const { return lost_; }
  // The share of the datagrams in that were lost, 0 when none came in.
  double lossRate() const;
  Duration meanDelay() const;
  Duration longestGap() const { return longestGap_; }

 private:
  std::uint64_t in_ = 0;
  std::uint64_t out_ = 0;
  std::uint64_t lost_ = 0;
  std::uint64_t passed_ = 0;
  Duration delays_{};
  std::optional<Instant> last_;
  Duration longestGap_{};
};

}  // namespace korva
