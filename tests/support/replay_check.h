// A recording replayed headless, as `korva --replay FILE --headless` does, for tests that check
// that what a machine recorded plays back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korva {

// The replay's exit status, or -1 when the file cannot be read; the file's last line (or why
// it cannot be read) goes to `lastLine`, and each line the replay prints to `lines` when given.
int replayStatus(const std::filesystem::path& file, std::string& lastLine,
                 std::vector<std::string>* lines = nullptr);

}  // namespace korva
