// Working out the data search folders.
#include "app/data_folders.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace korva {

namespace {

// A list of folders, each once and as messages name it.
class FolderList {
 public:
  void add(const std::filesystem::path& folder) {
    if (folder.empty()) return;
    std::filesystem::path normal = folder.lexically_normal();
    // "/a/b/" and "/a/b" are one folder.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    if (std::ranges::find(folders_, normal) == folders_.end()) folders_.push_back(normal);
  }
  // The folder a variable names, a relative one from the working folder.
  void addNamed(const std::optional<std::string>& variable, const DataFolderSources& sources) {
    if (!variable || variable->empty()) return;
    const std::filesystem::path named{*variable};
    add(named.is_relative() && !sources.workingFolder.empty() ? sources.workingFolder / named
                                                              : named);
  }
  // The installed data folder and `below` in it, beside the program and then as configured.
  void addInstalled(const DataFolderSources& sources, const InstalledDataFolder& installed,
                    const std::filesystem::path& below) {
    if (!sources.programFolder.empty() && !installed.fromProgram.empty()) {
      add((installed.fromProgram.is_absolute() ? installed.fromProgram
                                               : sources.programFolder / installed.fromProgram) /
          below);
    }
    if (!installed.configured.empty()) add(installed.configured / below);
  }
  std::vector<std::filesystem::path> take() { return std::move(folders_); }

 private:
  std::vector<std::filesystem::path> folders_;
};

}  // namespace

std::vector<std::filesystem::path> dataSearchFolders(const DataFolderSources& sources,
                                                     const InstalledDataFolder& installed) {
  FolderList folders;
  folders.addNamed(sources.dataDirVariable, sources);
  folders.addInstalled(sources, installed, "");
  const auto add = [&folders](const std::filesystem::path& folder) { folders.add(folder); };
  // Without a known working folder its files are still found by bare name.
  add(sources.workingFolder.empty() ? std::filesystem::path{"."} : sources.workingFolder);
  return folders.take();
}

std::vector<std::filesystem::path> siteSearchFolders(const DataFolderSources& sources,
                                                     const InstalledDataFolder& installed,
                                                     const std::optional<std::string>& webDir) {
  FolderList folders;
  folders.addNamed(webDir, sources);
  folders.addInstalled(sources, installed, "web");
  if (!sources.programFolder.empty()) {
    folders.add(sources.programFolder.parent_path() / "build-web" / "site");
  }
  return folders.take();
}

std::filesystem::path firstSiteFolder(const std::vector<std::filesystem::path>& folders) {
  for (const std::filesystem::path& folder : folders) {
    std::error_code error;
    if (std::filesystem::is_regular_file(folder / "index.html", error) &&
        std::filesystem::is_regular_file(folder / "site.list", error)) {
      return folder;
    }
  }
  return {};
}

std::optional<std::string> webDirTrouble(const std::optional<std::string>& webDir,
                                         const DataFolderSources& sources) {
  if (!webDir || webDir->empty()) return std::nullopt;
  std::filesystem::path folder{*webDir};
  if (folder.is_relative() && !sources.workingFolder.empty())
    folder = sources.workingFolder / folder;
  std::error_code error;
  const auto status = std::filesystem::status(folder, error);
  if (!std::filesystem::exists(status)) return "no such folder";
  if (!std::filesystem::is_directory(status)) return "not a folder";
  if (!std::filesystem::is_regular_file(folder / "index.html", error)) {
    return "a folder without the page's index.html";
  }
  if (!std::filesystem::is_regular_file(folder / "site.list", error)) {
    return "a folder without the build's site.list (scripts/web builds the page)";
  }
  return std::nullopt;
}

std::optional<std::string> processWebDirVariable() {
  if (const char* value = std::getenv("KORVA_WEB_DIR")) return std::string{value};
  return std::nullopt;
}

InstalledDataFolder installedDataFolder() {
#if defined(KORVA_DATA_FROM_PROGRAM) && defined(KORVA_DATA_FOLDER)
  return {KORVA_DATA_FROM_PROGRAM, KORVA_DATA_FOLDER};
#else
  return {};
#endif
}

DataFolderSources processDataFolderSources() {
  DataFolderSources sources;
  if (const char* value = std::getenv("KORVA_DATA_DIR")) sources.dataDirVariable = value;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) sources.programFolder = program.parent_path();
  const std::filesystem::path working = std::filesystem::current_path(error);
  if (!error) sources.workingFolder = working;
  return sources;
}

}  // namespace korva
