// Random numbers for the computer pilot, seeded once at the start of a session.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/random_generator.h"

namespace korva {

class Chance {
 public:
  virtual ~Chance() = default;
  // Uniform in [0, 1).
  virtual double randomUnit() = 0;
  virtual void seedFromClock() = 0;
};

// Draws from the game's generator, which the run keeps with the rest of what a step changes, and
// seeds it: from the time of day, as the game always has, unless a seed is given (a replay, a
// chosen headless run), then that one.
class SeededChance final : public Chance {
 public:
  explicit SeededChance(RandomGenerator& generator,
                        std::optional<std::uint64_t> givenSeed = std::nullopt)
      : generator_(generator), givenSeed_(givenSeed) {}

  double randomUnit() override { return generator_.nextUnit(); }
  void seedFromClock() override;
  // The seed the next seedFromClock takes instead of the time of day: a network session plays
  // on its host's seed, learnt only once the session starts.
  void useSeed(std::uint64_t seed) { givenSeed_ = seed; }

  // The seed taken by the last seedFromClock.
  std::uint64_t seed() const { return seed_; }

 private:
  RandomGenerator& generator_;
  std::optional<std::uint64_t> givenSeed_;
  std::uint64_t seed_ = 0;
};

// Hundredths of a second since local midnight: the seed the time of day gives.
std::uint64_t timeOfDaySeed();
// Seconds since local midnight, to the hundredth.
double secondsSinceMidnight();

}  // namespace korva
