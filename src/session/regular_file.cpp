// Regular files only, opened without blocking.
#include "session/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace korva {
namespace {

// Closes the descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~FileDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

}  // namespace

bool isRegularFile(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

namespace {

// Up to `limit` bytes of the regular file at `path` into `bytes`, or why not.
template <typename Bytes>
std::optional<RegularFileFault> readStart(const std::filesystem::path& path, std::size_t limit,
                                          Bytes& bytes) {
  // Looked at before opening, so a FIFO is never opened at all; opened without blocking and
  // looked at again, in case the name was replaced in between.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return RegularFileFault{FileRefusal::CannotOpen, errno};
  if (!S_ISREG(status.st_mode)) return RegularFileFault{FileRefusal::NotRegularFile};
  const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.get() < 0) return RegularFileFault{FileRefusal::CannotOpen, errno};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return RegularFileFault{FileRefusal::NotRegularFile};
  }
  bytes.resize(limit);
  std::size_t filled = 0;
  while (filled < limit) {
    const ssize_t got = ::read(file.get(), bytes.data() + filled, limit - filled);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return RegularFileFault{FileRefusal::CannotRead, errno};
    }
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> readRegularFileStart(const std::filesystem::path& path,
                                                              std::size_t limit) {
  std::vector<std::uint8_t> bytes;
  if (readStart(path, limit, bytes)) return std::nullopt;
  return bytes;
}

std::variant<std::string, RegularFileFault> readWholeRegularFile(const std::filesystem::path& path,
                                                                 std::size_t limit) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<std::uintmax_t>(status.st_size) > limit) {
    return RegularFileFault{FileRefusal::TooLarge};
  }
  // One byte over the limit tells a file that grew while it was read.
  std::string text;
  if (const auto fault = readStart(path, limit + 1, text)) return *fault;
  if (text.size() > limit) return RegularFileFault{FileRefusal::TooLarge};
  return text;
}

}  // namespace korva
