// The player's settings file: where it lives (the user's configuration folder), reading it with
// a message naming the line of anything wrong, and writing it whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "settings/player_settings.h"

namespace korva {

// What says where the configuration folder is.
struct ConfigurationSources {
  std::optional<std::string> configHome;  // XDG_CONFIG_HOME
  std::optional<std::string> home;        // HOME
};
ConfigurationSources processConfigurationSources();

// $XDG_CONFIG_HOME/korva/settings when that is an absolute folder (the XDG rule: a relative one
// is ignored), else $HOME/.config/korva/settings; nothing when neither is known.
std::optional<std::filesystem::path> settingsFilePath(const ConfigurationSources& sources);

// The settings in the file, or the game's defaults when there is no file; otherwise the one line
// a player reads ("\"PATH\":5: ..."), naming the line where it can.
std::variant<PlayerSettings, std::string> readSettingsFile(const std::filesystem::path& file);

// Writes the file whole, making its folder where it is missing: into a new file beside it, then
// renamed over it, so the file is always the old settings or the new. Throws
// std::runtime_error with the one line a player reads.
void writeSettingsFile(const std::filesystem::path& file, const PlayerSettings& settings);

}  // namespace korva
