// Regular files read without blocking, and files replaced whole.
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/decimal_number.h"

namespace korva {

FileDescriptor::~FileDescriptor() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

int FileDescriptor::close() {
  if (::close(std::exchange(descriptor_, -1)) != 0) return errno;
  return 0;
}

// ---- reading ---------------------------------------------------------------------------------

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
  if (!file.isOpen()) return RegularFileFault{FileRefusal::CannotOpen, errno};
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

// ---- replacing -------------------------------------------------------------------------------

namespace {

// Thrown inside a replacement to its entry point, which answers with the reason.
struct CannotReplace {
  std::string reason;
};
[[noreturn]] void cannotReplace(std::string reason) {
  throw CannotReplace{std::move(reason)};
}
[[noreturn]] void cannotReplace(int error) {
  cannotReplace(std::strerror(error));
}

const char* kindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

// Temporary names are tried with counts from 0 up to this.
constexpr int kTemporaryAttempts = 100;
// Room kept after the target's name in a temporary's: the marker, a process number of up to ten
// digits, a dash and a count of up to two.
constexpr std::size_t kLongestTemporaryTail = 10 + 1 + 2;
// Where the folder's file system does not say how long a name it takes.
constexpr long kUsualLongestName = NAME_MAX;

// The longest file name the folder's file system takes.
std::size_t longestNameIn(const std::filesystem::path& folder) {
  const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return static_cast<std::size_t>(longest > 0 ? longest : kUsualLongestName);
}

// `name` cut to at most `most` bytes without leaving part of a UTF-8 character at its end.
std::string wholeCharactersOf(std::string name, std::size_t most) {
  if (name.size() <= most) return name;
  name.resize(most);
  std::size_t lead = name.size();
  while (lead > 0 && (static_cast<unsigned char>(name[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead == 0) return name;
  const auto first = static_cast<unsigned char>(name[lead - 1]);
  const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  if (name.size() - (lead - 1) < length) name.resize(lead - 1);
  return name;
}

void writeAll(int fd, std::string_view text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t put = ::write(fd, text.data() + written, text.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) cannotReplace(errno);
    written += static_cast<std::size_t>(put);
  }
  if (::fsync(fd) != 0) cannotReplace(errno);
}

}  // namespace

std::variant<std::filesystem::path, std::string> writableTarget(const std::filesystem::path& name) {
  struct stat status {};
  if (::lstat(name.c_str(), &status) != 0) return name;  // made by the first write, or refused
  if (S_ISLNK(status.st_mode)) {
    if (::stat(name.c_str(), &status) != 0) {
      return "it is a link to no file (" + std::string{std::strerror(errno)} + ")";
    }
    if (!S_ISREG(status.st_mode)) {
      return std::string{"it is a link to "} + kindOfFile(status.st_mode) +
             ", not to a regular file";
    }
    std::error_code error;
    std::filesystem::path target = std::filesystem::canonical(name, error);
    if (error) return error.message();
    return target;
  }
  if (!S_ISREG(status.st_mode)) {
    const std::string kind = kindOfFile(status.st_mode);
    return kind == "not a regular file" ? kind : "it is " + kind + ", not a regular file";
  }
  return name;
}

FileReplacement::FileReplacement(std::filesystem::path target, std::string marker)
    : target_(std::move(target)),
      folder_(target_.has_parent_path() ? target_.parent_path() : std::filesystem::path{"."}),
      marker_(std::move(marker)) {
  const std::size_t longest = longestNameIn(folder_);
  const std::size_t tail = marker_.size() + kLongestTemporaryTail;
  prefix_ =
      wholeCharactersOf(target_.filename().string(), longest > tail ? longest - tail : 0) + marker_;
}

std::filesystem::path FileReplacement::temporaryName(int attempt) const {
  return folder_ / (prefix_ + std::to_string(::getpid()) + "-" + std::to_string(attempt));
}

void FileReplacement::removeStaleTemporaries() const {
  std::error_code error;
  // Error codes throughout: a folder that cannot be listed simply has nothing removed.
  for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end;
       it.increment(error)) {
    const std::filesystem::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix_)) continue;
    const std::string_view rest = std::string_view{name}.substr(prefix_.size());
    const std::size_t dash = rest.find('-');
    const auto pid = parseDecimal<long>(rest.substr(0, dash), 1, 1L << 30);
    if (!pid || dash == std::string_view::npos ||
        !parseDecimal<long>(rest.substr(dash + 1), 0, 1000)) {
      continue;
    }
    std::error_code kind;
    if (!entry.is_regular_file(kind)) continue;
    // This process has written nothing yet: one of its number was left by an earlier one.
    const bool gone =
        *pid == ::getpid() || (::kill(static_cast<pid_t>(*pid), 0) != 0 && errno == ESRCH);
    if (!gone) continue;
    std::error_code removal;
    std::filesystem::remove(entry.path(), removal);
  }
}

std::optional<std::string> FileReplacement::checkCanReplace() const {
  const std::filesystem::path name = temporaryName(0);
  FileDescriptor made{::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666)};
  if (!made.isOpen()) return std::strerror(errno);
  made.close();
  ::unlink(name.c_str());
  return std::nullopt;
}

namespace {

// The text in a file with no name in the folder (where the system has them), given a temporary
// name only once it is whole; nothing when the system has no such files.
std::optional<std::filesystem::path> writeUnnamed(std::string_view text,
                                                  const std::filesystem::path& folder,
                                                  const FileReplacement& replacement) {
#ifdef O_TMPFILE
  const FileDescriptor unnamed{::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)};
  if (!unnamed.isOpen()) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return std::nullopt;
    cannotReplace(errno);
  }
  writeAll(unnamed.get(), text);
  const std::string self = "/proc/self/fd/" + std::to_string(unnamed.get());
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::filesystem::path name = replacement.temporaryName(attempt);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return name;
    }
    if (errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) return std::nullopt;
    if (errno != EEXIST) cannotReplace(errno);
  }
  cannotReplace("no free temporary name beside it");
#else
  (void)text;
  (void)folder;
  (void)replacement;
  return std::nullopt;
#endif
}

// The text under a fresh temporary name beside the target, for systems without unnamed files.
std::filesystem::path writeNamed(std::string_view text, const FileReplacement& replacement) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::filesystem::path name = replacement.temporaryName(attempt);
    FileDescriptor named{::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666)};
    if (!named.isOpen()) {
      if (errno == EEXIST) continue;
      cannotReplace(errno);
    }
    try {
      writeAll(named.get(), text);
      if (const int error = named.close()) cannotReplace(error);
    } catch (...) {
      ::unlink(name.c_str());
      throw;
    }
    return name;
  }
  cannotReplace("no free temporary name beside it");
}

}  // namespace

std::optional<std::string> FileReplacement::replaceWith(std::string_view text) const {
  try {
    std::optional<std::filesystem::path> temporary = writeUnnamed(text, folder_, *this);
    if (!temporary) temporary = writeNamed(text, *this);
    if (std::rename(temporary->c_str(), target_.c_str()) != 0) {
      const int error = errno;
      ::unlink(temporary->c_str());
      cannotReplace(error);
    }
    return std::nullopt;
  } catch (const CannotReplace& failure) {
    return failure.reason;
  }
}

}  // namespace korva
