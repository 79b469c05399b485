// The system's random source through getentropy(3): getrandom(2) on Linux, which blocks only
// until the kernel's pool has been seeded once after boot, and the browser's crypto source in
// the web build, so the platform builds the same everywhere.
#include "platform/system_random.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace korva {

std::uint64_t systemRandomWord() {
  std::uint64_t word = 0;
  if (::getentropy(&word, sizeof word) != 0) {
    throw std::runtime_error(std::string("no random numbers from the system: ") +
                             std::strerror(errno));
  }
  return word;
}

}  // namespace korva
