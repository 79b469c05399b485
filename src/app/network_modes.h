// Network play as the program runs it: in the window or headless, hosting or joining, on ENet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace korva {

struct NetworkOptions {
  std::vector<std::filesystem::path> glyphFolders;
  bool fullScreen = true;
  bool headless = false;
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

class StopSignals;

// The program's exit status. The host prints "port P" and "code C" on `out` first of all. A
// stop signal ends a window's session as its close does, and a headless machine's at its next
// wait with status 128 + the signal, keeping the round it was in in its recording.
int playOverNetwork(StopSignals& signals, const NetworkOptions& options, std::ostream& out,
                    std::ostream& errors);

}  // namespace korva
