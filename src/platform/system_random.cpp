// The system's random source through getrandom(2), which blocks only until the kernel's pool
// has been seeded once after boot.
#include "platform/system_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace korva {

std::uint64_t systemRandomWord() {
  std::uint64_t word = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&word);
  std::size_t got = 0;
  while (got < sizeof word) {
    const ssize_t read = ::getrandom(bytes + got, sizeof word - got, 0);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) {
      throw std::runtime_error(std::string("no random numbers from the system: ") +
                               std::strerror(errno));
    }
    got += static_cast<std::size_t>(read);
  }
  return word;
}

}  // namespace korva
