// The game's random numbers, defined here rather than by a library: xoshiro256** 1.0 seeded
// through SplitMix64, and a fixed conversion to [0, 1). A seed gives the same numbers with any
// compiler, standard library and processor, which is what lets a recording replay exactly.
#pragma once

#include <array>
#include <cstdint>

namespace korva {

class RandomGenerator {
 public:
  using State = std::array<std::uint64_t, 4>;

  explicit RandomGenerator(std::uint64_t seed = 0) { reseed(seed); }
  // Picks up exactly where a generator with this state left off.
  static RandomGenerator withState(const State& state) {
    RandomGenerator generator;
    generator.state_ = state;
    return generator;
  }

  // The four words of state are four SplitMix64 outputs from the seed.
  void reseed(std::uint64_t seed);
  std::uint64_t next();
  // The top 53 bits as a multiple of 2^-53: exact in a double, and never 1.
  double nextUnit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  const State& state() const { return state_; }
  friend bool operator==(const RandomGenerator&, const RandomGenerator&) = default;

 private:
  State state_{};
};

}  // namespace korva
