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

// The program's exit status. The host prints "port P" and "code C" on `out` first of all.
int playOverNetwork(const NetworkOptions& options, std::ostream& out, std::ostream& errors);

}  // namespace korva
