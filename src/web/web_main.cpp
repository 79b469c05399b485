// The game's program in a web page. The page passes what it was asked for in its address as
// arguments: a session to play and where to keep its recording, a host's session to join (and
// where to keep its recording), or a recording to replay (by its name in the page's replays
// folder); the run is the desktop's, on the page's machine. The
// digit files are packed at the root of the page's file system, where the game looks for them
// by bare name.
#include <emscripten.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "net/join_code.h"
#include "net/seat_book.h"
#include "platform/decimal_number.h"
#include "platform/option_parser.h"
#include "platform/web/browser_machine.h"
#include "runs/machine_runs.h"
#include "settings/player_settings.h"
#include "web/page_network.h"

namespace {

constexpr int kUsageExitStatus = 2;
constexpr const char* kReplayFolder = "/replays";

struct PageRun {
  std::optional<std::string> settingsFile;
  std::optional<std::string> recordFile;
  std::optional<std::string> replayFile;
  std::optional<std::string> joinAddress;
  std::uint16_t joinPort = 0;
  std::optional<std::uint64_t> code;
  bool watch = false;
  std::string token;
  std::optional<std::uint64_t> randomKeys;
  korva::SessionAsk ask = korva::SessionAsk::ByCode;
};

constexpr std::array<korva::OptionRow<PageRun>, 10> kPageOptions{{
    {"--settings", "FILE", "the player's settings (its keys), as the desktop's file writes them",
     [](PageRun& run, std::string_view file) -> std::optional<std::string> {
       run.settingsFile = std::string{file};
       return std::nullopt;
     }},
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
    {"--join", "HOST:PORT", "join the network session at HOST:PORT",
     [](PageRun& run, std::string_view text) -> std::optional<std::string> {
       const std::size_t colon = text.rfind(':');
       if (colon == std::string_view::npos) return "HOST:PORT must name the port";
       const auto port = korva::parseDecimal<std::uint16_t>(text.substr(colon + 1), 1, UINT16_MAX);
       if (!port) return "PORT must be a whole number from 1 to 65535";
       const std::string_view address = text.substr(0, colon);
       // The address goes into the socket's address as it is: nothing that could end it.
       if (address.empty() || address.size() > 253 ||
           address.find_first_of(" :/?#@[]\\") != std::string_view::npos) {
         return "HOST must be a machine's name or IPv4 address";
       }
       run.joinAddress = std::string{address};
       run.joinPort = *port;
       return std::nullopt;
     }},
    {"--code", "CODE", "the session code the host shows",
     [](PageRun& run, std::string_view text) -> std::optional<std::string> {
       run.code = korva::parseJoinCode(text);
       if (!run.code) return "CODE must be the ten letters and digits the host shows";
       return std::nullopt;
     }},
    {"--new", "", "ask the session server --join names for a new session of the page's own",
     [](PageRun& run, std::string_view) -> std::optional<std::string> {
       run.ask = korva::SessionAsk::NewSession;
       return std::nullopt;
     }},
    {"--quick", "", "quick play: ask the session server --join names for any public session",
     [](PageRun& run, std::string_view) -> std::optional<std::string> {
       run.ask = korva::SessionAsk::QuickPlay;
       return std::nullopt;
     }},
    {"--watch", "", "only watch the network session --join names",
     [](PageRun& run, std::string_view) -> std::optional<std::string> {
       run.watch = true;
       return std::nullopt;
     }},
    {"--token", "TOKEN", "the token of the page's place in the session, to come back to it",
     [](PageRun& run, std::string_view text) -> std::optional<std::string> {
       if (!korva::parseSeatToken(text)) return "TOKEN must be the token a host gave the page";
       run.token = std::string{text};
       return std::nullopt;
     }},
    {"--random-keys", "SEED", "type random rider keys at random steps",
     [](PageRun& run, std::string_view text) -> std::optional<std::string> {
       run.randomKeys = korva::parseDecimal<std::uint64_t>(text, 0, UINT64_MAX);
       if (!run.randomKeys) return "SEED must be a whole number from 0 to 18446744073709551615";
       return std::nullopt;
     }},
}};

// The keys the player chose, which the page's keyboard turns into the game's: the page's panel
// may change them while the game runs (korva_web_choose_keys).
korva::KeyTranslation chosenKeys;

// The settings' text as the desktop's file holds it, or why it cannot be used.
std::optional<std::string> chooseKeys(std::string_view text) {
  auto parsed = korva::parseSettings(text);
  if (const auto* fault = std::get_if<korva::SettingsFault>(&parsed)) {
    return "the page's settings" +
           (fault->line != 0 ? ", line " + std::to_string(fault->line) : std::string{}) + ": " +
           fault->message;
  }
  chosenKeys = korva::keyTranslation(std::get<korva::PlayerSettings>(parsed));
  return std::nullopt;
}

}  // namespace

// The settings the page's panel left since the game last looked (a text to free), or null.
// clang-format off
EM_JS(char*, korva_js_take_settings, (), {
  const text = Module.korvaPage.takeSettings();
  if (text === null) return 0;
  const size = lengthBytesUTF8(text) + 1;
  const address = _malloc(size);
  stringToUTF8(text, address, size);
  return address;
});
// clang-format on

namespace {

// The keys from now on, when the page's panel changed them; a text that cannot be used is told
// on standard error and the keys stay as they were.
void takeChosenKeys() {
  char* const text = korva_js_take_settings();
  if (text == nullptr) return;
  if (const auto problem = chooseKeys(text)) std::cerr << "korva: " << *problem << '\n';
  std::free(text);
}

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
  if (run.settingsFile) {
    std::ifstream file(*run.settingsFile);
    std::stringstream text;
    text << file.rdbuf();
    if (!file) {
      std::cerr << "korva: the page's settings cannot be read\n";
      return 1;
    }
    if (const auto problem = chooseKeys(text.str())) {
      std::cerr << "korva: " << *problem << '\n';
      return 1;
    }
  }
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
    // A replay's viewer steers no rider: its keys are the keyboard's own.
    return korva::replayRecording(korva::browserMachines(), {"/"}, *run.replayFile, &std::cout,
                                  std::cerr);
  }
  if (!run.recordFile) {
    std::cerr << "korva: the page names no file for the session's recording\n";
    return kUsageExitStatus;
  }
  const bool asking = run.ask != korva::SessionAsk::ByCode;
  if (asking && (!run.joinAddress || run.code || run.watch || !run.token.empty())) {
    std::cerr << "korva: a new session or quick play is asked of the server --join names, "
                 "without a code\n";
    return kUsageExitStatus;
  }
  if (!asking && run.joinAddress.has_value() != run.code.has_value()) {
    std::cerr << "korva: joining takes both the host and its code\n";
    return kUsageExitStatus;
  }
  if (run.randomKeys && !run.joinAddress) {
    std::cerr << "korva: random keys are for network play\n";
    return kUsageExitStatus;
  }
  if ((run.watch || !run.token.empty()) && !run.joinAddress) {
    std::cerr << "korva: watching and coming back are for network play\n";
    return kUsageExitStatus;
  }
  if (run.joinAddress) {
    return korva::joinFromPage({.address = *run.joinAddress,
                                .port = run.joinPort,
                                .code = run.code.value_or(0),
                                .ask = run.ask,
                                .watching = run.watch,
                                .token = run.token,
                                .randomKeys = run.randomKeys,
                                .recordFile = *run.recordFile,
                                .keys = &chosenKeys,
                                .takeChosenKeys = takeChosenKeys},
                               std::cout, std::cerr);
  }
  // Each round's line, which the page reads the session's standings from.
  return korva::playSession(korva::browserMachines(&chosenKeys, takeChosenKeys), {}, std::nullopt,
                            run.recordFile, &std::cout);
}
