// The game's options.
#include "app/command_line.h"

#include <array>

namespace korva {
namespace {

using Row = OptionRow<CommandLine>;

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
};

}  // namespace

std::span<const OptionRow<CommandLine>> gameOptions() {
  return kGameOptions;
}

std::variant<CommandLine, UsageError> parseCommandLine(
    std::span<const std::string_view> arguments) {
  return parseOptions(arguments, gameOptions());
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
