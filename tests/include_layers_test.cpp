// The code's layers hold: every include of a file in src/ names a folder that src/layers.txt
// lets the including file's folder use, in whatever form the include is written, and the table
// itself has no circle; the check itself catches each planted fault of a table of small trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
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

// A circle of folders that use one another in the table, as "a -> b -> a"; nothing when the
// table is a true stack of layers. A folder that names itself is a circle too.
std::optional<std::string> circleIn(const LayerTable& table) {
  enum class Mark { Unseen, OnPath, Done };
  std::map<std::string, Mark> marks;
  std::vector<std::string> path;
  std::optional<std::string> found;
  const auto visit = [&](const auto& self, const std::string& folder) -> void {
    marks[folder] = Mark::OnPath;
    path.push_back(folder);
    const auto below = table.find(folder);
    if (below != table.end()) {
      for (const std::string& used : below->second) {
        if (found) return;
        if (marks[used] == Mark::OnPath) {
          std::string circle;
          for (auto at = std::find(path.begin(), path.end(), used); at != path.end(); ++at) {
            circle += *at + " -> ";
          }
          found = circle + used;
          return;
        }
        if (marks[used] == Mark::Unseen) self(self, used);
      }
    }
    path.pop_back();
    marks[folder] = Mark::Done;
  };
  for (const auto& [folder, below] : table) {
    if (!found && marks[folder] == Mark::Unseen) visit(visit, folder);
  }
  return found;
}

std::string folderOf(const fs::path& relative) {
  return relative.parent_path().generic_string();
}

// A source file's lines as the compiler's preprocessor sees them: lines ending in a backslash
// joined to the next, comments gone (each a space), string and character literals (raw ones
// too) left whole. Each line keeps the number of the line it starts on.
struct LogicalLine {
  int number;
  std::string text;
};
std::vector<LogicalLine> logicalLines(const std::string& source) {
  std::vector<LogicalLine> lines{{1, {}}};
  int physical = 1;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return k < source.size() ? source[k] : '\0'; };
  // A backslash and a new line go as if they were never there.
  const auto skipSplices = [&] {
    while (at(i) == '\\' && at(i + 1) == '\n') {
      i += 2;
      ++physical;
    }
  };
  const auto take = [&] {
    const char c = source[i++];
    if (c == '\n') {
      ++physical;
      lines.push_back({physical, {}});
    } else {
      lines.back().text += c;
    }
    skipSplices();
  };
  skipSplices();
  while (i < source.size()) {
    const char c = source[i];
    if (c == '/' && at(i + 1) == '/') {
      while (i < source.size() && source[i] != '\n') {
        ++i;
        skipSplices();
      }
      lines.back().text += ' ';
    } else if (c == '/' && at(i + 1) == '*') {
      i += 2;
      while (i < source.size() && !(source[i] == '*' && at(i + 1) == '/')) {
        if (source[i] == '\n') ++physical;
        ++i;
      }
      i += 2;
      lines.back().text += ' ';
      skipSplices();
    } else if (c == 'R' && at(i + 1) == '"') {
      // A raw string: everything up to its closing delimiter is the string's, lines included.
      const std::size_t open = source.find('(', i + 2);
      const std::string close =
          ")" + source.substr(i + 2, open == std::string::npos ? 0 : open - i - 2) + "\"";
      const std::size_t end = open == std::string::npos ? source.size() : source.find(close, open);
      const std::size_t stop = end == std::string::npos ? source.size() : end + close.size();
      for (; i < stop; ++i) {
        if (source[i] == '\n') ++physical;
        lines.back().text += source[i] == '\n' ? ' ' : source[i];
      }
    } else if (c == '"' || c == '\'') {
      take();
      while (i < source.size() && source[i] != c && source[i] != '\n') {
        if (source[i] == '\\') take();
        if (i < source.size()) take();
      }
      if (i < source.size() && source[i] == c) take();
    } else {
      take();
    }
  }
  return lines;
}

// What an include directive names: the header as written, and whether in quotes; nothing for
// a line that is no include. A name the check cannot read (a macro) comes back empty.
struct Include {
  std::string name;
  bool quoted = false;
};
std::optional<Include> includeOn(std::string_view line) {
  const auto skipBlanks = [&] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skipBlanks();
  if (!line.starts_with('#')) return std::nullopt;
  line.remove_prefix(1);
  skipBlanks();
  std::string_view directive =
      line.substr(0, line.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"));
  if (directive != "include" && directive != "include_next" && directive != "import") {
    return std::nullopt;
  }
  line.remove_prefix(directive.size());
  skipBlanks();
  if (line.empty()) return Include{};
  const char open = line.front();
  const char close = open == '"' ? '"' : open == '<' ? '>' : '\0';
  const auto end = close == '\0' ? std::string_view::npos : line.find(close, 1);
  if (end == std::string_view::npos) return Include{};
  return Include{std::string{line.substr(1, end - 1)}, open == '"'};
}

// The folder under `sourceRoot` of the file an include finds, as the compiler looks: a quoted
// name beside the including file first, then from the root; nothing for a header that is no
// file of the tree (a system one, or one the build makes, named by its written folder).
std::optional<std::string> includedFolder(const fs::path& sourceRoot, const fs::path& includer,
                                          const Include& include) {
  const fs::path name = include.name;
  std::error_code error;
  if (include.quoted) {
    const fs::path beside = fs::weakly_canonical(includer.parent_path() / name, error);
    if (!error && fs::is_regular_file(beside)) {
      const auto relative = fs::relative(beside, fs::weakly_canonical(sourceRoot), error);
      if (!error && !relative.empty() && *relative.begin() != "..") return folderOf(relative);
      return std::string{"(outside the source)"};
    }
  }
  if (fs::is_regular_file(sourceRoot / name, error)) {
    return folderOf(
        fs::relative(fs::weakly_canonical(sourceRoot / name), fs::weakly_canonical(sourceRoot)));
  }
  if (include.quoted) return folderOf(name);
  return std::nullopt;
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
    std::stringstream text;
    text << in.rdbuf();
    for (const LogicalLine& line : logicalLines(text.str())) {
      const std::optional<Include> include = includeOn(line.text);
      if (!include) continue;
      const auto where = relative.generic_string() + ":" + std::to_string(line.number) + ": ";
      if (include->name.empty()) {
        crossings.push_back(where + "an include whose header the layer check cannot read");
        continue;
      }
      const std::optional<std::string> used = includedFolder(sourceRoot, entry.path(), *include);
      if (!used || used->empty() || *used == folder) continue;
      if (allowed == table.end()) {
        crossings.push_back(where + "the folder " + folder + " has no line in the layer table");
      } else if (!allowed->second.contains(*used)) {
        crossings.push_back(where + folder + " may not include " + include->name);
      }
    }
  }
  std::sort(crossings.begin(), crossings.end());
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

TEST(IncludeLayers, TheTableHasNoCircle) {
  const fs::path source = KORVA_SOURCE_DIR;
  const auto table = readLayerTable(source / "layers.txt");
  ASSERT_TRUE(table.contains("core")) << "the layer table was not read";
  EXPECT_EQ(circleIn(table), std::nullopt);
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

// Each way of writing an include, planted in core/planted.cpp of a tree where session/ sits
// above core/: the ones the compiler follows are caught at the line they start on, and the
// ones it never sees (in a comment, in a string) are not.
struct PlantedInclude {
  const char* name;
  const char* source;
  std::vector<std::string> crossings;
};
void PrintTo(const PlantedInclude& planted, std::ostream* out) {
  *out << planted.name;
}

const std::string kBack = "core/planted.cpp:2: core may not include ";

const PlantedInclude kPlantedIncludes[] = {
    {"AtTheLinesStart", "\n#include \"session/session.h\"\n", {kBack + "session/session.h"}},
    {"Indented", "\n   #include \"session/session.h\"\n", {kBack + "session/session.h"}},
    {"IndentedByATab", "\n\t#include \"session/session.h\"\n", {kBack + "session/session.h"}},
    {"ASpaceAfterTheHash", "\n# include \"session/session.h\"\n", {kBack + "session/session.h"}},
    {"SpacesAroundTheHash",
     "\n  #  include   \"session/session.h\"\n",
     {kBack + "session/session.h"}},
    {"NoSpaceBeforeTheName", "\n#include\"session/session.h\"\n", {kBack + "session/session.h"}},
    {"InAngleBrackets", "\n#include <session/session.h>\n", {kBack + "session/session.h"}},
    {"AfterABlockComment",
     "\n/* why */ #include \"session/session.h\"\n",
     {kBack + "session/session.h"}},
    {"SplitByABackslash", "\n#inc\\\nlude \"session/session.h\"\n", {kBack + "session/session.h"}},
    {"AsIncludeNext", "\n#include_next <session/session.h>\n", {kBack + "session/session.h"}},
    {"UpAFolder", "\n#include \"../session/session.h\"\n", {kBack + "../session/session.h"}},
    {"ByAMacro",
     "\n#include SESSION_HEADER\n",
     {"core/planted.cpp:2: an include whose header the layer check cannot read"}},
    {"AfterALineCommentThatGoesOn", "// a comment \\\n#include \"session/session.h\"\n", {}},
    {"InALineComment", "\n// #include \"session/session.h\"\n", {}},
    {"InABlockComment", "/*\n#include \"session/session.h\"\n*/\n", {}},
    {"InARawString", "auto text = R\"x(\n#include \"session/session.h\"\n)x\";\n", {}},
    {"AFileOfItsOwnFolder", "\n#include \"game.h\"\n", {}},
    {"AFolderItMayUse", "\n#include \"platform/display.h\"\n", {}},
    {"ASystemHeader", "\n#include <vector>\n", {}},
};

class IncludeForms : public ::testing::TestWithParam<PlantedInclude> {};

TEST_P(IncludeForms, AreCaughtWhereTheCompilerFollowsThem) {
  const korva::ScratchFolder scratch{"include-forms"};
  const fs::path& root = scratch.path();
  for (const char* folder : {"platform", "core", "session"}) fs::create_directories(root / folder);
  std::ofstream(root / "layers.txt") << "platform:\ncore: platform\nsession: core platform\n";
  std::ofstream(root / "platform" / "display.h") << "#pragma once\n";
  std::ofstream(root / "core" / "game.h") << "#pragma once\n";
  std::ofstream(root / "session" / "session.h") << "#pragma once\n";
  std::ofstream(root / "core" / "planted.cpp") << GetParam().source;

  EXPECT_EQ(crossingsIn(root, readLayerTable(root / "layers.txt")), GetParam().crossings);
}

INSTANTIATE_TEST_SUITE_P(Planted, IncludeForms, ::testing::ValuesIn(kPlantedIncludes),
                         [](const auto& planted) { return std::string(planted.param.name); });

// Tables with a circle written into them are refused, naming the circle; true stacks are not.
struct TableCase {
  const char* name;
  const char* table;
  std::optional<std::string> circle;
};
void PrintTo(const TableCase& table, std::ostream* out) {
  *out << table.name;
}

const TableCase kTables[] = {
    {"AStack", "platform:\ncore: platform\nsession: core platform\n", std::nullopt},
    {"TwoFoldersOnOneLayer", "platform:\nrender: platform\nround: platform\napp: render round\n",
     std::nullopt},
    {"TwoFoldersUsingEachOther", "platform:\ncore: platform session\nsession: core platform\n",
     "core -> session -> core"},
    {"ALongCircle", "platform: app\ncore: platform\nsession: core\napp: session\n",
     "app -> session -> core -> platform -> app"},
    {"AFolderUsingItself", "platform:\ncore: core platform\n", "core -> core"},
};

// The configure step's check of a table (cmake/layer_table.cmake, as a script): its exit
// status, and its message with every run of white space as one space (CMake wraps it).
struct ConfigureCheck {
  int status;
  std::string said;
};
ConfigureCheck configureCheck(const fs::path& table) {
  const std::string command = std::string{"'"} + KORVA_CMAKE_COMMAND + "' -DKORVA_LAYER_TABLE='" +
                              table.string() + "' -P '" + KORVA_LAYER_TABLE_SCRIPT + "' 2>&1";
  FILE* run = ::popen(command.c_str(), "r");
  if (run == nullptr) return {-1, "cannot run cmake"};
  std::string said;
  std::array<char, 256> chunk{};
  for (std::size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), run)) > 0;) {
    said.append(chunk.data(), got);
  }
  const int status = ::pclose(run);
  std::string words;
  std::istringstream in(said);
  for (std::string word; in >> word;) words += (words.empty() ? "" : " ") + word;
  return {status, words};
}

class LayerTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(LayerTables, WithACircleAreRefusedHereAndByTheConfigureStep) {
  const korva::ScratchFolder scratch{"layer-tables"};
  const fs::path file = scratch.path() / "layers.txt";
  std::ofstream(file) << "# a comment: line\n" << GetParam().table;
  EXPECT_EQ(circleIn(readLayerTable(file)), GetParam().circle);

  const ConfigureCheck configure = configureCheck(file);
  if (GetParam().circle) {
    EXPECT_NE(configure.status, 0) << configure.said;
    EXPECT_NE(configure.said.find("has a circle: " + *GetParam().circle + ";"), std::string::npos)
        << configure.said;
  } else {
    EXPECT_EQ(configure.status, 0) << configure.said;
  }
}

INSTANTIATE_TEST_SUITE_P(Planted, LayerTables, ::testing::ValuesIn(kTables),
                         [](const auto& table) { return std::string(table.param.name); });

}  // namespace
