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
      if (argument.starts_with("-")) {
        return UsageError{"unknown option '" + std::string{argument} + "'"};
      }
      return UsageError{"unexpected argument '" + std::string{argument} + "'"};
    }
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const OptionRow<Settings>* row = nullptr;
    for (const OptionRow<Settings>& candidate : table) {
      if (candidate.name == name) row = &candidate;
    }
    if (row == nullptr) return UsageError{"unknown option '" + std::string{name} + "'"};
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
