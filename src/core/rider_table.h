// The riders: their number 1..4, their names, and tables with one entry per rider.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <string_view>

namespace korva {

inline constexpr int kRiderCount = 4;

template <typename T>
class RiderTable {
 public:
  T& operator[](int rider) { return entries_[slot(rider)]; }
  const T& operator[](int rider) const { return entries_[slot(rider)]; }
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
  std::array<T, kRiderCount> entries_{};
};

// As the labels, the report and the winner line print them.
inline constexpr std::array<std::string_view, kRiderCount> kRiderNames{"BLUE", "GREEN", "RED",
                                                                       "YELLOW"};
constexpr std::string_view riderName(int rider) {
  return kRiderNames[static_cast<std::size_t>(rider - 1)];
}

}  // namespace korva
