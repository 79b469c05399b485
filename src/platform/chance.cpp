// The real random source.
#include "platform/chance.h"

#include <chrono>
#include <ctime>

namespace korva {

double ClockSeededChance::randomUnit() {
  return std::uniform_real_distribution<double>{0.0, 1.0}(generator_);
}

void ClockSeededChance::seedFromClock() {
  generator_.seed(static_cast<std::uint64_t>(secondsSinceMidnight() * 100.0));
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
