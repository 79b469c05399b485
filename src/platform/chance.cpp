// Seeding the game's generator.
#include "platform/chance.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace korva {

// Chooses the session's seed and hands it to the generator: a given seed wins, otherwise the local
// time since midnight, counted in hundredths of a second, is used.
void SeededChance::seedFromClock() {
  seed_ = givenSeed_.value_or(timeOfDaySeed());
  generator_.reseed(seed_);
}

std::uint64_t timeOfDaySeed() {
  // Rounded because the product can land just below the whole number: 01:02:03.45 is 3723.45
  // seconds and gives seed 372345.
  return static_cast<std::uint64_t>(std::llround(secondsSinceMidnight() * 100.0));
}

double secondsSinceMidnight() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto hundredths =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000 /
      10;
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
         static_cast<double>(hundredths) / 100.0;
}

}  // namespace korva
