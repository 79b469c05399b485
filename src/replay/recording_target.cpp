// Where a recording is kept, and its text written over it whole.
#include "replay/recording_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/decimal_number.h"
#include "platform/quoted_name.h"

namespace korva {
namespace {

[[noreturn]] void cannotWrite(const std::filesystem::path& file, const std::string& what) {
  throw RecordingNotWritten("cannot write the recording " + quotedName(file.string()) + ": " +
                            what);
}

// Closes the descriptor on every way out.
class OpenFile {
 public:
  explicit OpenFile(int descriptor) : descriptor_(descriptor) {}
  ~OpenFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int get() const { return descriptor_; }
  // Closes it now, for the error a close can report.
  int close() { return ::close(std::exchange(descriptor_, -1)); }

 private:
  int descriptor_;
};

const char* kindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

// Where the recording goes: the name itself, or the regular file a link at it leads to. Throws
// for a name that is something else than a regular file, so that it is left as it is.
std::filesystem::path recordingTarget(const std::filesystem::path& file) {
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0) return file;  // made by the first write, or refused
  if (S_ISLNK(status.st_mode)) {
    if (::stat(file.c_str(), &status) != 0) {
      cannotWrite(file, "it is a link to no file (" + std::string{std::strerror(errno)} + ")");
    }
    if (!S_ISREG(status.st_mode)) {
      cannotWrite(file, std::string{"it is a link to "} + kindOfFile(status.st_mode) +
                            ", not to a regular file");
    }
    std::error_code error;
    std::filesystem::path target = std::filesystem::canonical(file, error);
    if (error) cannotWrite(file, error.message());
    return target;
  }
  if (!S_ISREG(status.st_mode)) {
    const std::string kind = kindOfFile(status.st_mode);
    cannotWrite(file,
                kind == "not a regular file" ? kind : "it is " + kind + ", not a regular file");
  }
  return file;
}

// The temporary names beside the target are its name, this marker, the writer's process and a
// count: a name whose process is gone was left by a run that was killed.
constexpr std::string_view kTemporaryMarker = ".korva-temp-";

std::filesystem::path temporaryName(const std::filesystem::path& target, int attempt) {
  return target.string() + std::string{kTemporaryMarker} + std::to_string(::getpid()) + "-" +
         std::to_string(attempt);
}

// Removes what killed runs left beside the target. Called before this run writes anything.
void removeStaleTemporaries(const std::filesystem::path& target) {
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path{"."};
  const std::string prefix = target.filename().string() + std::string{kTemporaryMarker};
  std::error_code error;
  // Error codes throughout: a folder that cannot be listed simply has nothing cleared.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::filesystem::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = std::string_view{name}.substr(prefix.size());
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

void writeAll(int fd, const std::string& text, const std::filesystem::path& file) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t put = ::write(fd, text.data() + written, text.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) cannotWrite(file, std::strerror(errno));
    written += static_cast<std::size_t>(put);
  }
  if (::fsync(fd) != 0) cannotWrite(file, std::strerror(errno));
}

// The text in a file with no name in the target's folder (where the system has them), given the
// temporary name only once it is whole; nothing when the system has no such files.
std::optional<std::filesystem::path> writeUnnamed(const std::string& text,
                                                  const std::filesystem::path& target,
                                                  const std::filesystem::path& file) {
#ifdef O_TMPFILE
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path{"."};
  OpenFile unnamed{::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)};
  if (unnamed.get() < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return std::nullopt;
    cannotWrite(file, std::strerror(errno));
  }
  writeAll(unnamed.get(), text, file);
  const std::string self = "/proc/self/fd/" + std::to_string(unnamed.get());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path name = temporaryName(target, attempt);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return name;
    }
    if (errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) return std::nullopt;
    if (errno != EEXIST) cannotWrite(file, std::strerror(errno));
  }
  cannotWrite(file, "no free temporary name beside it");
#else
  (void)text;
  (void)target;
  (void)file;
  return std::nullopt;
#endif
}

// The text under a fresh temporary name beside the target, for systems without unnamed files.
std::filesystem::path writeNamed(const std::string& text, const std::filesystem::path& target,
                                 const std::filesystem::path& file) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path name = temporaryName(target, attempt);
    OpenFile named{::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666)};
    if (named.get() < 0) {
      if (errno == EEXIST) continue;
      cannotWrite(file, std::strerror(errno));
    }
    try {
      writeAll(named.get(), text, file);
      if (named.close() != 0) cannotWrite(file, std::strerror(errno));
    } catch (...) {
      ::unlink(name.c_str());
      throw;
    }
    return name;
  }
  cannotWrite(file, "no free temporary name beside it");
}

}  // namespace

RecordingTarget::RecordingTarget(std::filesystem::path file) : file_(std::move(file)) {}

void RecordingTarget::checkWritable() const {
  const std::filesystem::path target = recordingTarget(file_);
  removeStaleTemporaries(target);
  // A file made and taken away again beside the target: the folder takes new files.
  const std::filesystem::path name = temporaryName(target, 0);
  const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) cannotWrite(file_, std::strerror(errno));
  ::close(fd);
  ::unlink(name.c_str());
}

void RecordingTarget::write(const std::string& text) const {
  // Beside the target, so the rename that puts the file in place stays on one file system, and
  // the target is either the whole old recording or the whole new one.
  const std::filesystem::path target = recordingTarget(file_);
  std::optional<std::filesystem::path> temporary = writeUnnamed(text, target, file_);
  if (!temporary) temporary = writeNamed(text, target, file_);
  if (std::rename(temporary->c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary->c_str());
    cannotWrite(file_, std::strerror(error));
  }
}

}  // namespace korva
