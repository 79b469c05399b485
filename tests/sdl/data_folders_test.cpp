// The folders the program hands the game to search for its digit files, from the environment,
// the program's own folder and the configured install.
#include "app/data_folders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace korva {
namespace {

using Folders = std::vector<std::filesystem::path>;

// The sources are given in the order variable, program folder, working folder, and the installed
// pair as the path relative to the program folder, then the configured absolute one.
struct FoldersCase {
  std::string_view name;
  DataFolderSources sources;
  InstalledDataFolder installed;
  Folders expected;
};

// Shows a failing case by its name in GoogleTest's output instead of as raw bytes.
void PrintTo(const FoldersCase& c, std::ostream* out) {
  *out << c.name;
}

// From /home/p/.local/bin the relative part leads to /home/p/.local/share/korva, so a moved
// install is found before the configured folder.
const InstalledDataFolder kUsrLocal{"../share/korva", "/usr/local/share/korva"};
// From /usr/games the relative part leads to the same folder as the absolute one, which is why the
// cases with that program folder expect it just once.
const InstalledDataFolder kGames{"../share/games/korva", "/usr/share/games/korva"};

class DataSearchFolders : public testing::TestWithParam<FoldersCase> {};

// The vectors are compared whole, so the order and the absence of duplicates are checked along
// with the folders themselves.
TEST_P(DataSearchFolders, ListsVariableThenInstallThenWorkingFolder) {
  const FoldersCase& c = GetParam();
  EXPECT_EQ(dataSearchFolders(c.sources, c.installed), c.expected);
}

// An unset and an empty variable are both left out, and a relative one is joined to the working
// folder: "assets" from /src/korva gives /src/korva/assets. An empty program folder drops the
// relative install path, while an empty working folder becomes ".". In the duplicate case the
// variable's trailing slash does not make it a different folder, so all the sources collapse into
// one entry.
INSTANTIATE_TEST_SUITE_P(
    Sources, DataSearchFolders,
    testing::Values(
        FoldersCase{
            "VariableFirst",
            {"/opt/korva-data", "/home/p/.local/bin", "/home/p"},
            kUsrLocal,
            {"/opt/korva-data", "/home/p/.local/share/korva", "/usr/local/share/korva", "/home/p"}},
        FoldersCase{"UnsetVariableIsLeftOut",
                    {std::nullopt, "/usr/games", "/tmp"},
                    kGames,
                    {"/usr/share/games/korva", "/tmp"}},
        FoldersCase{"EmptyVariableIsLeftOut",
                    {"", "/usr/games", "/tmp"},
                    kGames,
                    {"/usr/share/games/korva", "/tmp"}},
        FoldersCase{"RelativeVariableFromTheWorkingFolder",
                    {"assets", "/usr/games", "/src/korva"},
                    kGames,
                    {"/src/korva/assets", "/usr/share/games/korva", "/src/korva"}},
        FoldersCase{"MovedInstallFindsItsDataBesideTheProgram",
                    {std::nullopt, "/tmp/x/prefix/bin", "/tmp/x/elsewhere"},
                    kUsrLocal,
                    {"/tmp/x/prefix/share/korva", "/usr/local/share/korva", "/tmp/x/elsewhere"}},
        FoldersCase{"UnknownProgramFolderLeavesTheConfiguredOne",
                    {std::nullopt, "", "/tmp"},
                    kUsrLocal,
                    {"/usr/local/share/korva", "/tmp"}},
        FoldersCase{"UnknownWorkingFolderIsSearchedByBareName",
                    {std::nullopt, "/usr/games", ""},
                    kGames,
                    {"/usr/share/games/korva", "."}},
        FoldersCase{"AFolderIsListedOnce",
                    {"/usr/share/games/korva/", "/usr/games", "/usr/share/games/korva"},
                    kGames,
                    {"/usr/share/games/korva"}},
        FoldersCase{
            "NoInstallFolderInABuildWithout", {std::nullopt, "/src/build", "/src"}, {}, {"/src"}}),
    [](const testing::TestParamInfo<FoldersCase>& param) { return std::string{param.param.name}; });

// The folders are listed as the game will name them in a stop, without "." or ".." parts.
TEST(DataSearchFolders, FoldersAreNormal) {
  const Folders folders =
      dataSearchFolders({std::nullopt, "/usr/games", "/tmp"}, {"../share/games/korva", ""});
  // Stops the test here, because front() on an empty vector is undefined.
  ASSERT_FALSE(folders.empty());
  // Paths compare part by part without consulting the disk, so /usr/games/../share/games/korva
  // would not equal this one.
  EXPECT_EQ(folders.front(), std::filesystem::path{"/usr/share/games/korva"});
}

// The page's folder is searched as the digit files are, with web/ in the data folder, and then
// where a build of the page puts it; never the working folder, which is no page.
TEST(SiteSearchFolders, ListsVariableThenInstallThenTheBuiltPage) {
  struct Case {
    const char* what;
    DataFolderSources sources;
    InstalledDataFolder installed;
    // Unset and empty are both left out. A relative value is taken from the working folder, so
    // "page" with /home/p gives /home/p/page.
    std::optional<std::string> webDir;
    Folders expected;
  };
  // The built page is looked for at ../build-web/site from the program folder, so /src/korva/build
  // leads to /src/korva/build-web/site.
  const Case cases[] = {
      {"an install",
       {std::nullopt, "/usr/games", "/home/p"},
       kGames,
       std::nullopt,
       {"/usr/share/games/korva/web", "/usr/games/../build-web/site"}},
      {"the variable first, from the working folder",
       {std::nullopt, "/home/p/.local/bin", "/home/p"},
       kUsrLocal,
       "page",
       {"/home/p/page", "/home/p/.local/share/korva/web", "/usr/local/share/korva/web",
        "/home/p/.local/build-web/site"}},
      {"a build, which has no install folder",
       {std::nullopt, "/src/korva/build", "/tmp"},
       {},
       "",
       {"/src/korva/build-web/site"}},
  };
  for (const Case& c : cases) {
    Folders expected;
    // Lets the table spell a folder with ".." parts; the tidying works on the text alone, so none
    // of these folders need exist.
    for (const auto& folder : c.expected) expected.push_back(folder.lexically_normal());
    EXPECT_EQ(siteSearchFolders(c.sources, c.installed, c.webDir), expected) << c.what;
  }
}

TEST(SiteSearchFolders, TheFirstFolderWithThePagesIndexIsServed) {
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("korva-site-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch / "empty");
  std::filesystem::create_directories(scratch / "built");
  std::filesystem::create_directories(scratch / "also");
  // A folder named index.html is no page.
  std::filesystem::create_directories(scratch / "empty" / "index.html");
  for (const char* folder : {"built", "also"}) {
    std::ofstream{scratch / folder / "index.html"} << "<!doctype html>";
    std::ofstream{scratch / folder / "site.list"} << "index.html\n";
  }
  // A page put together by hand, with no list of the build's files.
  std::filesystem::create_directories(scratch / "unlisted");
  std::ofstream{scratch / "unlisted" / "index.html"} << "<!doctype html>";
  EXPECT_EQ(firstSiteFolder({scratch / "missing", scratch / "empty", scratch / "unlisted",
                             scratch / "built", scratch / "also"}),
            scratch / "built");
  EXPECT_EQ(firstSiteFolder({scratch / "missing", scratch / "empty"}), std::filesystem::path{});
  std::filesystem::remove_all(scratch);
}

TEST(SiteSearchFolders, AWebDirThatCannotServeThePageIsSaidWhy) {
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("korva-web-dir-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch / "built");
  std::filesystem::create_directories(scratch / "bare");
  std::ofstream{scratch / "built" / "index.html"} << "<!doctype html>";
  std::ofstream{scratch / "built" / "site.list"} << "index.html\n";
  std::filesystem::create_directories(scratch / "unlisted");
  std::ofstream{scratch / "unlisted" / "index.html"} << "<!doctype html>";
  std::ofstream{scratch / "file"} << "not a folder";
  DataFolderSources sources;
  sources.workingFolder = scratch;
  struct Case {
    std::optional<std::string> webDir;
    std::optional<std::string> trouble;
  };
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"built", std::nullopt},
      {(scratch / "built").string(), std::nullopt},
      {"missing", "no such folder"},
      {(scratch / "missing" / "deeper").string(), "no such folder"},
      {"file", "not a folder"},
      {"bare", "a folder without the page's index.html"},
      {"unlisted", "a folder without the build's site.list (scripts/web builds the page)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(webDirTrouble(c.webDir, sources), c.trouble) << c.webDir.value_or("unset");
  }
  std::filesystem::remove_all(scratch);
}

}  // namespace
}  // namespace korva
