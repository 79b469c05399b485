// A command-line parser driven by a table of options: each row names an option, says whether
// it takes a value and how it changes the settings, so an option is one row and its handling.
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korva {

template <typename Settings>
struct OptionRow {
  std::string_view name;       // with its dashes: "--window"
  std::string_view valueName;  // what the value is ("FILE"); empty when it takes none
  std::string_view help;       // one line for --help
  // Sets what the option asks for; for a value, an error text when the value cannot be used.
  std::optional<std::string> (*apply)(Settings& settings, std::string_view value);
};

// Why a command line was refused, for the player.
struct UsageError {
  std::string message;
};

// The longest piece of an argument a message echoes: enough to recognise a mistyped option,
// while an argument of thousands of characters does not bury the message.
inline constexpr std::size_t kLongestEchoedArgument = 64;

// `argument` as a message quotes it: whole, or its first kLongestEchoedArgument bytes (never
// cutting a UTF-8 character in two), "..." and how many characters it had.
inline std::string echoedArgument(std::string_view argument) {
  if (argument.size() <= kLongestEchoedArgument) return "'" + std::string{argument} + "'";
  const auto continues = [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
  };
  std::size_t cut = kLongestEchoedArgument;
  while (cut > 0 && continues(argument[cut])) --cut;
  const auto characters =
      std::count_if(argument.begin(), argument.end(), [&](char byte) { return !continues(byte); });
  return "'" + std::string{argument.substr(0, cut)} + "...' (" + std::to_string(characters) +
         " characters)";
}

// Reads the arguments after the program's name. Every argument must be an option of the
// table: no argument is ever taken as a file name unless an option asks for one. A value goes
// in the same argument ("--record=FILE") or the next ("--record FILE"); a next argument that
// starts with "-" is not taken as a value, so a mistyped option cannot become a file to write.
// An option may be given once.
template <typename Settings>
std::variant<Settings, UsageError> parseOptions(std::span<const std::string_view> arguments,
                                                std::span<const OptionRow<Settings>> table,
                                                Settings settings = {}) {
  std::vector<const OptionRow<Settings>*> given;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (!argument.starts_with("--") || argument == "--") {
      if (argument.starts_with("-"))
        return UsageError{"unknown option " + echoedArgument(argument)};
      return UsageError{"unexpected argument " + echoedArgument(argument)};
    }
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const OptionRow<Settings>* row = nullptr;
    for (const OptionRow<Settings>& candidate : table) {
      if (candidate.name == name) row = &candidate;
    }
    if (row == nullptr) return UsageError{"unknown option " + echoedArgument(name)};
    // The last of two would win silently, and the first may be the one that was meant.
    if (std::find(given.begin(), given.end(), row) != given.end()) {
      return UsageError{"option '" + std::string{name} + "' is given twice"};
    }
    given.push_back(row);

    std::string_view value;
    if (row->valueName.empty()) {
      if (equals != std::string_view::npos) {
        return UsageError{"option '" + std::string{name} + "' takes no value"};
      }
    } else if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("-")) {
      value = arguments[++i];
    }
    if (!row->valueName.empty() && value.empty()) {
      return UsageError{"option '" + std::string{name} + "' needs " + std::string{row->valueName}};
    }
    if (auto refusal = row->apply(settings, value)) {
      return UsageError{"option '" + std::string{name} + "': " + *refusal};
    }
  }
  return settings;
}

// "[--help] [--record FILE] ...": every option on one line.
template <typename Settings>
std::string optionSummary(std::span<const OptionRow<Settings>> table) {
  std::string text;
  for (const OptionRow<Settings>& row : table) {
    if (!text.empty()) text += ' ';
    text += '[';
    text += row.name;
    if (!row.valueName.empty()) {
      text += ' ';
      text += row.valueName;
    }
    text += ']';
  }
  return text;
}

// One line per option, names and values in a column, then its help.
template <typename Settings>
std::string optionHelp(std::span<const OptionRow<Settings>> table) {
  constexpr std::size_t kHelpColumn = 22;
  std::string text;
  for (const OptionRow<Settings>& row : table) {
    std::string left = "  " + std::string{row.name};
    if (!row.valueName.empty()) left += " " + std::string{row.valueName};
    left.resize(std::max(left.size() + 2, kHelpColumn), ' ');
    text += left;
    text += row.help;
    text += '\n';
  }
  return text;
}

}  // namespace korva
