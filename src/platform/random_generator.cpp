// xoshiro256** and SplitMix64, as their authors define them.
#include "platform/random_generator.h"

namespace korva {
namespace {

// Four words of state are filled from one seed and then stepped by xors, shifts and rotations, in
// unsigned arithmetic that wraps modulo 2^64. Here k must stay within 1..63, as a shift by 64 is
// undefined.
constexpr std::uint64_t rotateLeft(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

std::uint64_t splitMix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

}  // namespace

void RandomGenerator::reseed(std::uint64_t seed) {
  // The seed is passed by reference and moves on at each call, so the four words differ.
  for (std::uint64_t& word : state_) word = splitMix64(seed);
}

std::uint64_t RandomGenerator::next() {
  const std::uint64_t result = rotateLeft(state_[1] * 5, 7) * 9;
  const std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = rotateLeft(state_[3], 45);
  return result;
}

}  // namespace korva
