// Working out the data search folders.
#include "app/data_folders.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace korva {

std::vector<std::filesystem::path> dataSearchFolders(const DataFolderSources& sources,
                                                     const InstalledDataFolder& installed) {
  std::vector<std::filesystem::path> folders;
  const auto add = [&folders](const std::filesystem::path& folder) {
    if (folder.empty()) return;
    std::filesystem::path normal = folder.lexically_normal();
    // "/a/b/" and "/a/b" are one folder.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    if (std::ranges::find(folders, normal) == folders.end()) folders.push_back(normal);
  };
  if (sources.dataDirVariable && !sources.dataDirVariable->empty()) {
    const std::filesystem::path named{*sources.dataDirVariable};
    add(named.is_relative() && !sources.workingFolder.empty() ? sources.workingFolder / named
                                                              : named);
  }
  if (!sources.programFolder.empty() && !installed.fromProgram.empty()) {
    add(installed.fromProgram.is_absolute() ? installed.fromProgram
                                            : sources.programFolder / installed.fromProgram);
  }
  add(installed.configured);
  // Without a known working folder its files are still found by bare name.
  add(sources.workingFolder.empty() ? std::filesystem::path{"."} : sources.workingFolder);
  return folders;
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
