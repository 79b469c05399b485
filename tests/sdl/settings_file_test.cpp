// The settings file: where the user's configuration folder puts it, what reading it says of a
// file that cannot be used, and writing it whole, its folders made as needed.
#include "app/settings_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "support/scratch_folder.h"

namespace korva {
namespace {

namespace fs = std::filesystem;

TEST(SettingsFile, LivesInTheUsersConfigurationFolder) {
  struct Case {
    const char* what;
    ConfigurationSources sources;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"XDG_CONFIG_HOME",
       {"/home/ann/conf", "/home/ann"},
       fs::path{"/home/ann/conf/korva/settings"}},
      {"no XDG_CONFIG_HOME",
       {std::nullopt, "/home/ann"},
       fs::path{"/home/ann/.config/korva/settings"}},
      {"a relative XDG_CONFIG_HOME is ignored",
       {"conf", "/home/ann"},
       fs::path{"/home/ann/.config/korva/settings"}},
      {"an empty XDG_CONFIG_HOME is ignored",
       {"", "/home/ann"},
       fs::path{"/home/ann/.config/korva/settings"}},
      {"only XDG_CONFIG_HOME", {"/conf", std::nullopt}, fs::path{"/conf/korva/settings"}},
      {"neither", {std::nullopt, std::nullopt}, std::nullopt},
      {"an empty HOME", {std::nullopt, ""}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settingsFilePath(c.sources), c.expected) << c.what;
  }
}

TEST(SettingsFile, IsWrittenWholeAndReadBack) {
  const ScratchFolder scratch{"settings"};
  const fs::path file = scratch / "conf" / "korva" / "settings";
  EXPECT_EQ(std::get<PlayerSettings>(readSettingsFile(file)), defaultSettings())
      << "no file: the game's own keys";
  PlayerSettings chosen = defaultSettings();
  chosen.reading = KeyReading::ByPosition;
  chosen.keys[1] = {"e", "s", "d", "f"};
  chosen.volume = 30;
  writeSettingsFile(file, chosen);
  const auto read = readSettingsFile(file);
  ASSERT_TRUE(std::holds_alternative<PlayerSettings>(read)) << std::get<std::string>(read);
  EXPECT_EQ(std::get<PlayerSettings>(read), chosen);
  chosen.volume = 0;
  writeSettingsFile(file, chosen);
  EXPECT_EQ(std::get<PlayerSettings>(readSettingsFile(file)), chosen);
  // Nothing is left beside it.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file.parent_path())) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(SettingsFile, AFileThatCannotBeUsedIsOneLineNamingIt) {
  const ScratchFolder scratch{"settings"};
  const fs::path damaged = scratch / "damaged";
  std::ofstream(damaged) << "keys by character\nrider 1 i a s d\n";
  const fs::path folder = scratch / "folder";
  fs::create_directory(folder);
  const fs::path large = scratch / "large";
  std::ofstream(large) << std::string(70 * 1024, '#');
  struct Case {
    fs::path file;
    std::string says;
  };
  const Case cases[] = {
      {damaged, "\"" + damaged.string() +
                    "\":2: rider 1's up key \"i\" is rider 2's up key already (the game's own, "
                    "as rider 2 has no line): two riders cannot share a key"},
      {folder, "\"" + folder.string() + "\": not a regular file"},
      {large, "\"" + large.string() + "\": too large for the settings (over 64 KB)"},
  };
  for (const Case& c : cases) {
    const auto read = readSettingsFile(c.file);
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.file;
    EXPECT_EQ(std::get<std::string>(read), c.says);
  }
}

TEST(SettingsFile, AFolderThatCannotBeMadeIsSaidSo) {
  const ScratchFolder scratch{"settings"};
  std::ofstream(scratch / "conf") << "a file where the folder would be\n";
  try {
    writeSettingsFile(scratch / "conf" / "korva" / "settings", defaultSettings());
    ADD_FAILURE() << "written";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(
        std::string{error.what()}.rfind("cannot write the settings \"" +
                                            (scratch / "conf" / "korva" / "settings").string() +
                                            "\": its folder cannot be made: ",
                                        0),
        0u)
        << error.what();
  }
}

}  // namespace
}  // namespace korva
