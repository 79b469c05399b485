// A fresh, empty folder of one test's own under the system's temporary folder, removed with
// everything in it afterwards. No two have the same name, in one test program or in several
// running at once.
#pragma once

#include <filesystem>
#include <string_view>

namespace korva {

class ScratchFolder {
 public:
  // `purpose` starts the folder's name, so a folder left by a crash says whose it was.
  explicit ScratchFolder(std::string_view purpose = "scratch");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace korva
