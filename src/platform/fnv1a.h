// FNV-1a, 64-bit: a small, well-known hash for checksums that must come out the same on every
// machine, fed in a byte order fixed here (little-endian words).
#pragma once

#include <cstdint>
#include <span>

namespace korva {

class Fnv1a64 {
 public:
  static constexpr std::uint64_t kOffsetBasis = 0xCBF29CE484222325u;
  static constexpr std::uint64_t kPrime = 0x100000001B3u;

  Fnv1a64() = default;
  // Goes on from a hash that has taken some bytes already.
  explicit Fnv1a64(std::uint64_t value) : hash_(value) {}

  void add(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
      hash_ ^= byte;
      hash_ *= kPrime;
    }
  }
  void addByte(std::uint8_t byte) { add({&byte, 1}); }
  // The low byte first, whatever the machine's own order.
  void addWord(std::uint64_t word, int bytes = 8) {
    for (int i = 0; i < bytes; ++i) addByte(static_cast<std::uint8_t>(word >> (8 * i)));
  }
  // A signed count as its two's-complement 32 bits.
  void addCount(std::int64_t count) { addWord(static_cast<std::uint64_t>(count), 4); }

  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = kOffsetBasis;
};

}  // namespace korva
