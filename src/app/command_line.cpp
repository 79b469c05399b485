// The game's options.
#include "app/command_line.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

namespace korva {
namespace {

using Row = OptionRow<CommandLine>;

// A whole decimal number from `least` to `most`, digits only.
template <typename Number>
std::optional<Number> decimal(std::string_view text, Number least, Number most) {
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != text.npos) {
    return std::nullopt;
  }
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < least || value > most) {
    return std::nullopt;
  }
  return value;
}

const std::array kGameOptions{
    Row{"--help", "", "show this help and exit",
        [](CommandLine& line, std::string_view) -> std::optional<std::string> {
          line.help = true;
          return std::nullopt;
        }},
    Row{"--version", "", "show the game's version and exit",
        [](CommandLine& line, std::string_view) -> std::optional<std::string> {
          line.version = true;
          return std::nullopt;
        }},
    Row{"--check-data", "", "load the digit files without opening a window, say where they are",
        [](CommandLine& line, std::string_view) -> std::optional<std::string> {
          line.checkData = true;
          return std::nullopt;
        }},
    Row{"--window", "", "start in a window instead of full screen",
        [](CommandLine& line, std::string_view) -> std::optional<std::string> {
          line.fullScreen = false;
          return std::nullopt;
        }},
    Row{"--record", "FILE", "play as usual and keep the session in FILE, to replay later",
        [](CommandLine& line, std::string_view file) -> std::optional<std::string> {
          line.recordFile = std::string{file};
          return std::nullopt;
        }},
    Row{"--replay", "FILE", "show the session kept in FILE as it was played",
        [](CommandLine& line, std::string_view file) -> std::optional<std::string> {
          line.replayFile = std::string{file};
          return std::nullopt;
        }},
    Row{"--headless", "", "no window, no sound, no waits: print a line for each round",
        [](CommandLine& line, std::string_view) -> std::optional<std::string> {
          line.headless = true;
          return std::nullopt;
        }},
    Row{"--rounds", "N", "headless: play N computer-only rounds, then stop",
        [](CommandLine& line, std::string_view text) -> std::optional<std::string> {
          line.rounds = decimal<long>(text, 1, kMostHeadlessRounds);
          if (!line.rounds) return "N must be a whole number from 1 to 100000000";
          return std::nullopt;
        }},
    Row{"--seed", "S", "seed the computer pilot with S instead of the time of day",
        [](CommandLine& line, std::string_view text) -> std::optional<std::string> {
          line.seed = decimal<std::uint64_t>(text, 0, UINT64_MAX);
          if (!line.seed) return "S must be a whole number from 0 to 18446744073709551615";
          return std::nullopt;
        }},
};

// The options that make sense only together, or never together.
std::optional<std::string> mismatch(const CommandLine& line) {
  if (line.replayFile && line.recordFile) return "--replay and --record cannot be used together";
  if (line.replayFile && (line.rounds || line.seed)) {
    return "a replay takes its rounds and seed from its file";
  }
  if (line.headless && !line.replayFile && !line.rounds) {
    return "--headless needs --replay FILE or --rounds N";
  }
  if (line.rounds && !line.headless) return "--rounds is for --headless runs";
  if (line.checkData && (line.replayFile || line.recordFile || line.headless)) {
    return "--check-data only checks the data";
  }
  return std::nullopt;
}

}  // namespace

std::span<const OptionRow<CommandLine>> gameOptions() {
  return kGameOptions;
}

std::variant<CommandLine, UsageError> parseCommandLine(
    std::span<const std::string_view> arguments) {
  auto parsed = parseOptions(arguments, gameOptions());
  if (const auto* line = std::get_if<CommandLine>(&parsed)) {
    if (auto problem = mismatch(*line)) return UsageError{std::move(*problem)};
  }
  return parsed;
}

std::string fullUsage() {
  return "Usage: korva [OPTION]...\n"
         "Four-player arcade trail game for one screen and one shared keyboard.\n"
         "\n" +
         optionHelp(gameOptions()) +
         "\n"
         "Escape during a round ends the game; Alt+Enter switches between full screen and a\n"
         "window. The digit files d0.dat to d9.dat are searched for in $KORVA_DATA_DIR, the\n"
         "game's installed data folder and the working directory, in that order.\n"
         "See korva(6) for the keys.\n";
}

std::string shortUsage() {
  return "Usage: korva " + optionSummary(gameOptions()) + "\nTry 'korva --help' for more.\n";
}

std::string versionText() {
#ifdef KORVA_VERSION
  return std::string{"korva "} + KORVA_VERSION + "\n";
#else
  return "korva\n";
#endif
}

}  // namespace korva
