// Random numbers for the computer pilot, seeded once from the time of day.
#pragma once

#include <random>

namespace korva {

class Chance {
 public:
  virtual ~Chance() = default;
  // Uniform in [0, 1).
  virtual double randomUnit() = 0;
  virtual void seedFromClock() = 0;
};

class ClockSeededChance final : public Chance {
 public:
  double randomUnit() override;
  void seedFromClock() override;

 private:
  std::mt19937_64 generator_{0};
};

// Seconds since local midnight, to the hundredth, as the seed's source.
double secondsSinceMidnight();

}  // namespace korva
