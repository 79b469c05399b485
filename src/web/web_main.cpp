// The game's program in a web page. The page passes what it was asked for in its address as
// arguments: a session to play and where to keep its recording, or a recording to replay (by
// its name in the page's replays folder); the run is the desktop's, on the page's machine. The
// digit files are packed at the root of the page's file system, where the game looks for them
// by bare name.
#include <array>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/option_parser.h"
#include "platform/web/browser_machine.h"
#include "runs/machine_runs.h"

namespace {

constexpr int kUsageExitStatus = 2;
constexpr const char* kReplayFolder = "/replays";

struct PageRun {
  std::optional<std::string> recordFile;
  std::optional<std::string> replayFile;
};

constexpr std::array<korva::OptionRow<PageRun>, 2> kPageOptions{{
    {"--record", "FILE", "play, recording the session to FILE",
     [](PageRun& run, std::string_view file) -> std::optional<std::string> {
       run.recordFile = std::string{file};
       return std::nullopt;
     }},
    {"--replay", "FILE", "replay the session recorded in FILE",
     [](PageRun& run, std::string_view file) -> std::optional<std::string> {
       run.replayFile = std::string{file};
       return std::nullopt;
     }},
}};

}  // namespace

int main(int argc, char** argv) {
  // Emscripten starts with a umask of 0777, which would make every file the game writes (the
  // session's recording) unreadable to the page; a desktop's is 022.
  ::umask(022);
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const auto parsed = korva::parseOptions<PageRun>(arguments, kPageOptions);
  if (const auto* refused = std::get_if<korva::UsageError>(&parsed)) {
    std::cerr << "korva: " << refused->message << '\n';
    return kUsageExitStatus;
  }
  const PageRun& run = std::get<PageRun>(parsed);
  if (run.replayFile && run.recordFile) {
    std::cerr << "korva: a replay is not recorded again\n";
    return kUsageExitStatus;
  }
  if (run.replayFile) {
    // The page lays each recording in its replays folder under the name the player gave, so
    // the game's messages name it as given; the digit files stay at the root.
    if (::chdir(kReplayFolder) != 0) {
      std::cerr << "korva: the page has no folder " << kReplayFolder << '\n';
      return 1;
    }
    return korva::replayRecording(korva::browserMachines(), {"/"}, *run.replayFile, &std::cout,
                                  std::cerr);
  }
  if (!run.recordFile) {
    std::cerr << "korva: the page names no file for the session's recording\n";
    return kUsageExitStatus;
  }
  // Each round's line, which the page reads the session's standings from.
  return korva::playSession(korva::browserMachines(), {}, std::nullopt, run.recordFile, &std::cout);
}
