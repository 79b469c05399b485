// FNV-1a over runs of one colour without a multiply for every byte.
//
// One step is h' = (h xor b) * P. The xor touches only the low byte of h, so it adds a small
// number d that depends on the low byte and b alone, and h' = h * P + d * P. Over n bytes of one
// value, then, h is multiplied by P^n and gains a sum that depends only on b and the low byte of
// h at the start. Those sums are in tables for each of the sixteen colours and 256 low bytes, for
// runs of sixteen and of eight pixels: such a run costs one multiply and one look-up instead of a
// chain of eight or four. Colour 0 gains nothing (b = 0 leaves h as it is), so a run of it is a
// multiply alone.
#include "platform/pixel_hash.h"

#include <array>
#include <cstring>

namespace korva {
namespace {

constexpr std::uint64_t primeToThe(int bytes) {
  std::uint64_t power = 1;
  for (int i = 0; i < bytes; ++i) power *= Fnv1a64::kPrime;
  return power;
}

// A run of `Pixels` pixels of one colour: its multiplier and its sums.
template <int Pixels>
struct Run {
  static constexpr int kBytes = Pixels / 2;
  static constexpr std::uint64_t kMultiplier = primeToThe(kBytes);
  using Sums = std::array<std::array<std::uint64_t, 256>, 16>;

  // For colour c and low byte l: what the run's bytes cc add to a hash whose low byte is l,
  // beyond multiplying it.
  static constexpr Sums makeSums() {
    Sums sums{};
    for (std::size_t colour = 0; colour < 16; ++colour) {
      const std::uint64_t byte = colour << 4 | colour;
      for (std::size_t low = 0; low < 256; ++low) {
        std::uint64_t hash = low;
        for (int i = 0; i < kBytes; ++i) hash = (hash ^ byte) * Fnv1a64::kPrime;
        sums[colour][low] = hash - std::uint64_t{low} * kMultiplier;
      }
    }
    return sums;
  }
  static constexpr Sums kSums = makeSums();

  static std::uint64_t add(std::uint64_t hash, std::uint8_t colour) {
    return hash * kMultiplier + kSums[colour][static_cast<std::size_t>(hash & 0xFF)];
  }
};
using LongRun = Run<16>;
using ShortRun = Run<8>;

// Colour 0 runs of up to this many long runs, multiplied in at once.
constexpr int kMostZeroRuns = 64;
constexpr auto kZeroRunMultipliers = [] {
  std::array<std::uint64_t, kMostZeroRuns + 1> multipliers{};
  for (int runs = 0; runs <= kMostZeroRuns; ++runs) {
    multipliers[static_cast<std::size_t>(runs)] = primeToThe(runs * LongRun::kBytes);
  }
  return multipliers;
}();

std::uint64_t word(const std::uint8_t* pixels) {
  std::uint64_t eight;
  std::memcpy(&eight, pixels, sizeof eight);
  return eight;
}

// The colour of eight pixels if they all have one (as indices do, below 16), or -1.
int oneColour(std::uint64_t eight) {
  const std::uint64_t first = (eight & 0xFF) * 0x0101010101010101u;
  return eight == first && (eight & 0xF0) == 0 ? static_cast<int>(eight & 0x0F) : -1;
}

std::uint64_t addPairs(std::uint64_t hash, const std::uint8_t* pixels, int count) {
  for (int i = 0; i < count; i += 2) {
    hash = (hash ^ static_cast<std::uint8_t>(pixels[i] << 4 | pixels[i + 1])) * Fnv1a64::kPrime;
  }
  return hash;
}

}  // namespace

void addPixelPairs(Fnv1a64& hash, std::span<const std::uint8_t> pixels) {
  std::uint64_t value = hash.value();
  const std::uint8_t* at = pixels.data();
  const std::uint8_t* const end = at + pixels.size();
  int zeroRuns = 0;
  for (; end - at >= 16; at += 16) {
    const std::uint64_t left = word(at);
    const std::uint64_t right = word(at + 8);
    if ((left | right) == 0) {
      if (++zeroRuns == kMostZeroRuns) {
        value *= kZeroRunMultipliers[kMostZeroRuns];
        zeroRuns = 0;
      }
      continue;
    }
    value *= kZeroRunMultipliers[static_cast<std::size_t>(zeroRuns)];
    zeroRuns = 0;
    const int leftColour = oneColour(left);
    if (leftColour >= 0 && left == right) {
      value = LongRun::add(value, static_cast<std::uint8_t>(leftColour));
      continue;
    }
    value = leftColour >= 0 ? ShortRun::add(value, static_cast<std::uint8_t>(leftColour))
                            : addPairs(value, at, 8);
    const int rightColour = oneColour(right);
    value = rightColour >= 0 ? ShortRun::add(value, static_cast<std::uint8_t>(rightColour))
                             : addPairs(value, at + 8, 8);
  }
  value *= kZeroRunMultipliers[static_cast<std::size_t>(zeroRuns)];
  const int pairs = static_cast<int>(end - at) / 2 * 2;
  value = addPairs(value, at, pairs);
  at += pairs;
  if (at != end) value = (value ^ static_cast<std::uint8_t>(at[0] << 4)) * Fnv1a64::kPrime;
  hash = Fnv1a64(value);
}

}  // namespace korva
