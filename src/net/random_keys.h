// A keyboard at which a program types: now and then, at random steps, one of the riders' steering
// keys at random. With a seed of its own it types the same keys every run, so a soak of network
// play can be told apart from a fault of it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/keyboard.h"
#include "platform/random_generator.h"
#include "round/round.h"

namespace korva {

class RandomKeys final : public Keyboard {
 public:
  // On average one key in this many polls.
  static constexpr int kPollsAKey = 25;

  explicit RandomKeys(std::uint64_t seed) : generator_(seed) {}

  std::string pollKey() override {
    if (generator_.nextUnit() * kPollsAKey >= 1.0) return {};
    const std::uint64_t pick = generator_.next() % SteeringKeyTable.size();
    return std::string{SteeringKeyTable[static_cast<std::size_t>(pick)].text};
  }
  // Nobody waits at this keyboard: every wait returns at once.
  void waitKey() override {}
  void waitForTypedKey() override {}
  void discardTypedKeys() override {}

 private:
  RandomGenerator generator_;
};

// Nobody types at all.
class IdleKeys final : public Keyboard {
 public:
  std::string pollKey() override { return {}; }
  void waitKey() override {}
  void waitForTypedKey() override {}
  void discardTypedKeys() override {}
};

}  // namespace korva
