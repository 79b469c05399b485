// Network play as the program runs it: on the backend's machine (a window, or headless) over its
// network, hosting or joining.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace korva {

struct NetworkOptions {
  std::vector<std::filesystem::path> glyphFolders;
  // Hosting on `port`, or joining `joinAddress`:`joinPort` with `code`.
  bool hosting = false;
  std::uint16_t port = 0;
  std::string joinAddress;
  std::uint16_t joinPort = 0;
  std::uint64_t code = 0;
  // The host's.
  std::optional<std::uint64_t> seed;
  std::optional<long> rounds;
  int machinesToStart = 2;
  std::optional<std::uint64_t> randomKeys;
  std::optional<std::string> recordFile;
};

// The program's exit status. The host prints "port P" and "code C" on `out` first of all.
int playOverNetwork(const Backend& backend, const NetworkOptions& options, std::ostream& out,
                    std::ostream& errors);

}  // namespace korva
