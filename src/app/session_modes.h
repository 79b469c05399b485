// The ways the program runs a session: played in the window (and perhaps recorded), replayed in
// the window or headless, or computer-only rounds counted out headless.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace korva {

class StopSignals;

struct PlayOptions {
  std::vector<std::filesystem::path> glyphFolders;
  bool fullScreen = true;
  std::optional<std::uint64_t> seed;
  std::optional<std::string> recordFile;
};

// Each returns the program's exit status. A stop signal ends a window's session as its close
// does; a run with no window ends at its next wait with status 128 + the signal, keeping the
// round it was in in its recording.
int playInWindow(StopSignals& signals, const PlayOptions& options);
int replayInWindow(StopSignals& signals, const std::vector<std::filesystem::path>& glyphFolders,
                   bool fullScreen, const std::string& replayFile);
int replayHeadless(StopSignals& signals, const std::vector<std::filesystem::path>& glyphFolders,
                   const std::string& replayFile, std::ostream& out, std::ostream& errors);
int playHeadlessRounds(StopSignals& signals, const std::vector<std::filesystem::path>& glyphFolders,
                       long rounds, std::optional<std::uint64_t> seed,
                       const std::optional<std::string>& recordFile, std::ostream& out);

}  // namespace korva
