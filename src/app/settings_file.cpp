// Reading and writing the settings file.
#include "app/settings_file.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/file_system.h"
#include "platform/quoted_name.h"

namespace korva {
namespace {

constexpr std::size_t kLargestSettingsFile = 64 * 1024;
// Of the temporary names the settings are written under beside their file.
constexpr std::string_view kTemporaryMarker = ".korva-temp-";

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string{value};
}

[[noreturn]] void cannotWrite(const std::filesystem::path& file, const std::string& why) {
  throw std::runtime_error("cannot write the settings " + quotedName(file.string()) + ": " + why);
}

}  // namespace

ConfigurationSources processConfigurationSources() {
  return {.configHome = variable("XDG_CONFIG_HOME"), .home = variable("HOME")};
}

std::optional<std::filesystem::path> settingsFilePath(const ConfigurationSources& sources) {
  if (sources.configHome && std::filesystem::path{*sources.configHome}.is_absolute()) {
    return std::filesystem::path{*sources.configHome} / "korva" / "settings";
  }
  if (sources.home && !sources.home->empty()) {
    return std::filesystem::path{*sources.home} / ".config" / "korva" / "settings";
  }
  return std::nullopt;
}

std::variant<PlayerSettings, std::string> readSettingsFile(const std::filesystem::path& file) {
  const std::string name = quotedName(file.string());
  std::error_code missing;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, missing))) {
    return defaultSettings();
  }
  auto read = readWholeRegularFile(file, kLargestSettingsFile);
  if (const auto* fault = std::get_if<RegularFileFault>(&read)) {
    switch (fault->refusal) {
      case FileRefusal::CannotOpen:
        return name + ": cannot be opened: " + std::strerror(fault->error);
      case FileRefusal::NotRegularFile:
        return name + ": not a regular file";
      case FileRefusal::TooLarge:
        return name + ": too large for the settings (over 64 KB)";
      case FileRefusal::CannotRead:
        return name + ": cannot be read: " + std::strerror(fault->error);
    }
  }
  auto parsed = parseSettings(std::get<std::string>(read));
  if (const auto* fault = std::get_if<SettingsFault>(&parsed)) {
    if (fault->line == 0) return name + ": " + fault->message;
    return name + ":" + std::to_string(fault->line) + ": " + fault->message;
  }
  return std::get<PlayerSettings>(std::move(parsed));
}

void writeSettingsFile(const std::filesystem::path& file, const PlayerSettings& settings) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) cannotWrite(file, "its folder cannot be made: " + error.message());
  auto target = writableTarget(file);
  if (const auto* refused = std::get_if<std::string>(&target)) cannotWrite(file, *refused);
  const FileReplacement replacement(std::get<std::filesystem::path>(target),
                                    std::string{kTemporaryMarker});
  replacement.removeStaleTemporaries();
  if (const auto problem = replacement.replaceWith(settingsText(settings))) {
    cannotWrite(file, *problem);
  }
}

}  // namespace korva
