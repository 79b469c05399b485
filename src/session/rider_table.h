// A table with one entry per rider, indexed by the rider's number 1..4.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>

namespace korva {

// Stores one value per rider in a fixed array, with both index operators turning rider 1..4 into
// entry 0..3 through the same checked helper.
inline constexpr int kRiderCount = 4;

template <typename T>
class RiderTable {
 public:
  T& operator[](int rider) { return entries_[slot(rider)]; }
  const T& operator[](int rider) const { return entries_[slot(rider)]; }
  // Iteration starts at rider 1's entry and yields values without rider numbers.
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  friend bool operator==(const RiderTable&, const RiderTable&) = default;

 private:
  static std::size_t slot(int rider) {
    assert(rider >= 1 && rider <= kRiderCount);
    return static_cast<std::size_t>(rider - 1);
  }
  // The braces value-initialise the entries, so a table of numbers starts at zero.
  std::array<T, kRiderCount> entries_{};
};

}  // namespace korva
