// The machine's files as the game reads and writes them: one type for an open file, the reading
// of a file that must be a regular one (a folder, a FIFO or a device of its name is no file, and
// opening never blocks), and a file replaced whole at once through a temporary file beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korva {

// One open file of the system's, closed on every way out.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  bool isOpen() const { return descriptor_ >= 0; }
  int get() const { return descriptor_; }
  // Closes it now, for the error a close can report: 0, or the system's error number.
  int close();

 private:
  int descriptor_ = -1;
};

// Why a file could not be read whole.
enum class FileRefusal {
  CannotOpen,      // missing, or not to be opened (`error` says why)
  NotRegularFile,  // a folder, a FIFO, a device, a socket
  TooLarge,        // more than the limit
  CannotRead,      // opened, but a read failed (`error` says why)
};
struct RegularFileFault {
  FileRefusal refusal = FileRefusal::CannotOpen;
  int error = 0;  // the system's error number, for CannotOpen and CannotRead
};

// Whether the name is, after following links, a regular file.
bool isRegularFile(const std::filesystem::path& path);

// Up to `limit` bytes from the start of the file, which is closed again before this returns;
// nothing when the name is not a regular file or it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> readRegularFileStart(const std::filesystem::path& path,
                                                              std::size_t limit);

// The whole file when it is a regular file of at most `limit` bytes (a file that grows past the
// limit while it is read too is refused); otherwise why not.
std::variant<std::string, RegularFileFault> readWholeRegularFile(const std::filesystem::path& path,
                                                                 std::size_t limit);

// Where a file written under `name` goes: the name itself (a regular file, or nothing there
// yet), or the regular file a link there leads to; for anything else (a folder, a FIFO, a
// socket, a device, a link to one of those or to nothing), why not, in words that follow the
// name ("it is a folder, not a regular file"), so that it is left as it is.
std::variant<std::filesystem::path, std::string> writableTarget(const std::filesystem::path& name);

// A file replaced whole: the new text written and synced under a temporary name beside it (or
// with no name until it is whole, where the system has such files), then renamed over it, so
// that the target is at every moment either the whole old file or the whole new one, and the
// rename stays on one file system. The temporary names are the target's name, `marker`, the
// writer's process number and a count, the target's name cut short (at a whole character) where
// the whole would be too long a name for the file system: a temporary whose process is gone was
// left by a run that was killed.
class FileReplacement {
 public:
  FileReplacement(std::filesystem::path target, std::string marker);

  // The temporary name of this process's `attempt` (from 0).
  std::filesystem::path temporaryName(int attempt) const;
  // Removes the temporary files that runs now gone (or an earlier process of this one's number)
  // left beside the target; a folder that cannot be listed simply has nothing removed. For
  // before this process writes anything there.
  void removeStaleTemporaries() const;
  // Whether a file can be made beside the target (one is made and removed again): nothing, or
  // the system's reason.
  std::optional<std::string> checkCanReplace() const;
  // Puts `text` in the target's place: nothing, or the reason it could not.
  std::optional<std::string> replaceWith(std::string_view text) const;

 private:
  std::filesystem::path target_;
  std::filesystem::path folder_;
  std::string marker_;
  std::string prefix_;  // of every temporary name: the target's name, maybe cut, and the marker
};

}  // namespace korva
