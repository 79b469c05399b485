// Scratch folders: the process id and a count make each name unique.
#include "support/scratch_folder.h"

#include <unistd.h>

#include <atomic>
#include <string>
#include <system_error>

namespace korva {

ScratchFolder::ScratchFolder(std::string_view purpose) {
  static std::atomic<int> made{0};
  path_ = std::filesystem::temp_directory_path() /
          ("korva-" + std::string{purpose} + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(made++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace korva
