// The code's layers hold: every #include "folder/..." in src/ names a folder that src/layers.txt
// lets the including file's folder use, and the check itself catches a planted back-include.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Folder (relative to src/, "platform/sdl" for a backend) -> the folders it may include.
using LayerTable = std::map<std::string, std::set<std::string>>;

LayerTable readLayerTable(const fs::path& file) {
  LayerTable table;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    auto& below = table[line.substr(0, colon)];
    std::istringstream rest(line.substr(colon + 1));
    for (std::string folder; rest >> folder;) below.insert(folder);
  }
  return table;
}

std::string folderOf(const fs::path& relative) {
  return relative.parent_path().generic_string();
}

// Every include of a project header that the table does not allow, as "file:line: why".
std::vector<std::string> crossingsIn(const fs::path& sourceRoot, const LayerTable& table) {
  std::vector<std::string> crossings;
  for (const auto& entry : fs::recursive_directory_iterator(sourceRoot)) {
    const auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    const auto relative = fs::relative(entry.path(), sourceRoot);
    const auto folder = folderOf(relative);
    const auto allowed = table.find(folder);
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      constexpr std::string_view kInclude = "#include \"";
      if (!line.starts_with(kInclude)) continue;
      const auto end = line.find('"', kInclude.size());
      const fs::path included = line.substr(kInclude.size(), end - kInclude.size());
      const auto includedFolder = folderOf(included);
      if (includedFolder.empty() || includedFolder == folder) continue;
      const auto where = relative.generic_string() + ":" + std::to_string(number) + ": ";
      if (allowed == table.end()) {
        crossings.push_back(where + "the folder " + folder + " has no line in the layer table");
      } else if (!allowed->second.contains(includedFolder)) {
        crossings.push_back(where + folder + " may not include " + included.generic_string());
      }
    }
  }
  return crossings;
}

std::string listed(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

TEST(IncludeLayers, EveryIncludeFollowsTheTable) {
  const fs::path source = KORVA_SOURCE_DIR;
  const auto table = readLayerTable(source / "layers.txt");
  ASSERT_TRUE(table.contains("core")) << "the layer table was not read";
  const auto crossings = crossingsIn(source, table);
  EXPECT_TRUE(crossings.empty()) << listed(crossings);
}

TEST(IncludeLayers, EveryFolderOfTheTableExistsAndOnlyNamesFoldersOfTheTable) {
  const fs::path source = KORVA_SOURCE_DIR;
  const auto table = readLayerTable(source / "layers.txt");
  for (const auto& [folder, below] : table) {
    EXPECT_TRUE(fs::is_directory(source / folder)) << folder;
    for (const auto& used : below) EXPECT_TRUE(table.contains(used)) << folder << " -> " << used;
  }
}

// The check on a small planted tree: a back-include from the bottom layer, and a folder the
// table does not know, are both caught with their file and line.
TEST(IncludeLayers, APlantedBackIncludeIsCaughtWithItsFileAndLine) {
  const korva::ScratchFolder scratch{"include-layers"};
  const fs::path& root = scratch.path();
  fs::create_directories(root / "core");
  fs::create_directories(root / "session");
  fs::create_directories(root / "stray");
  std::ofstream(root / "layers.txt") << "platform:\ncore: platform\nsession: core platform\n";
  std::ofstream(root / "core" / "game.h") << "#pragma once\n#include \"platform/display.h\"\n"
                                          << "#include \"session/session.h\"\n";
  std::ofstream(root / "session" / "session.h") << "#include \"core/game.h\"\n";
  std::ofstream(root / "stray" / "x.cpp") << "#include \"core/game.h\"\n";

  auto crossings = crossingsIn(root, readLayerTable(root / "layers.txt"));
  std::sort(crossings.begin(), crossings.end());
  EXPECT_EQ(crossings, (std::vector<std::string>{
                           "core/game.h:3: core may not include session/session.h",
                           "stray/x.cpp:1: the folder stray has no line in the layer table",
                       }));
}

}  // namespace
