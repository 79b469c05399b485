// The folders the game searches for its digit files, worked out from the environment and from
// where the game was installed, in the order they are searched.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korva {

// What the search depends on, read from the running process.
struct DataFolderSources {
  std::optional<std::string> dataDirVariable;  // KORVA_DATA_DIR
  std::filesystem::path programFolder;         // the running program's folder; empty if unknown
  std::filesystem::path workingFolder;         // empty if unknown
};

// Where the install rules put the data, fixed when the game was configured.
struct InstalledDataFolder {
  // From the program's folder, so an install moved to another prefix still finds its data.
  std::filesystem::path fromProgram;
  // The absolute folder the configured prefix gives.
  std::filesystem::path configured;
};

// In order: KORVA_DATA_DIR when set and not empty (a relative one from the working folder);
// the installed data folder, beside the program and then as configured; the working folder.
// A folder already listed is not listed again.
std::vector<std::filesystem::path> dataSearchFolders(const DataFolderSources& sources,
                                                     const InstalledDataFolder& installed);

// The folders searched for the page's built files, which the host serves to browsers, in order:
// KORVA_WEB_DIR when set and not empty (a relative one from the working folder); web/ in the
// installed data folder, beside the program and then as configured; and a build's page, the
// build-web/site that scripts/web makes beside the program's build folder.
std::vector<std::filesystem::path> siteSearchFolders(const DataFolderSources& sources,
                                                     const InstalledDataFolder& installed,
                                                     const std::optional<std::string>& webDir);

// The first of the folders that holds the page as the build made it (its index.html and its
// list of files, site.list); empty when none does.
std::filesystem::path firstSiteFolder(const std::vector<std::filesystem::path>& folders);

// What is wrong with the page's folder KORVA_WEB_DIR names (`webDir`, a relative one from the
// working folder), so that the host serves another or none: "no such folder", "not a folder",
// "a folder without the page's index.html", "a folder without the build's site.list". Nothing
// when it is not set, empty, or fine.
std::optional<std::string> webDirTrouble(const std::optional<std::string>& webDir,
                                         const DataFolderSources& sources);

// KORVA_WEB_DIR, if set.
std::optional<std::string> processWebDirVariable();

// The folder the build's install rules give.
InstalledDataFolder installedDataFolder();

// The environment, the program's own path and the working directory of this process.
DataFolderSources processDataFolderSources();

}  // namespace korva
