// A joiner's place in a session, kept in a file.
#include "app/kept_place.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "net/seat_book.h"
#include "platform/fnv1a.h"

namespace korva {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

// The session's files are named by a hash of where it is and its code, so a file's name says
// neither.
std::string sessionName(const std::string& host, std::uint16_t port, std::uint64_t code) {
  Fnv1a64 hash;
  const std::string where = host + ":" + std::to_string(port);
  hash.add({reinterpret_cast<const std::uint8_t*>(where.data()), where.size()});
  hash.addWord(code);
  std::string name;
  for (int shift = 60; shift >= 0; shift -= 4) name += kHexDigits[(hash.value() >> shift) & 15];
  return name;
}

std::string readAll(int handle) {
  std::array<char, 128> buffer{};
  const ssize_t read = ::pread(handle, buffer.data(), buffer.size(), 0);
  if (read <= 0) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(read));
}

// Files of places not written for kPlaceFileKept, that no joiner holds, are cleared away.
void clearOldPlaces(const std::filesystem::path& folder) {
  std::error_code error;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const auto written = entry.last_write_time(error);
    if (error || now - written < kPlaceFileKept || !entry.is_regular_file(error)) continue;
    const int handle = ::open(entry.path().c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) continue;
    if (::flock(handle, LOCK_EX | LOCK_NB) == 0) std::filesystem::remove(entry.path(), error);
    ::close(handle);
  }
}

}  // namespace

std::filesystem::path placesFolder(const std::optional<std::string>& stateHome,
                                   const std::optional<std::string>& home) {
  // XDG: a relative value is to be ignored.
  if (stateHome && !stateHome->empty() && stateHome->front() == '/') {
    return std::filesystem::path{*stateHome} / "korva" / "places";
  }
  if (home && !home->empty()) {
    return std::filesystem::path{*home} / ".local" / "state" / "korva" / "places";
  }
  return {};
}

std::filesystem::path processPlacesFolder() {
  const auto variable = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string{value};
  };
  return placesFolder(variable("XDG_STATE_HOME"), variable("HOME"));
}

std::optional<KeptPlace> KeptPlace::take(const std::filesystem::path& folder,
                                         const std::string& host, std::uint16_t port,
                                         std::uint64_t code) {
  if (folder.empty()) return std::nullopt;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::nullopt;
  // The folder is the user's alone: a token in it lets whoever reads it take the place.
  ::chmod(folder.c_str(), 0700);
  clearOldPlaces(folder);
  const std::string name = sessionName(host, port, code);
  for (int slot = 1; slot <= kMostPlacesOfASession; ++slot) {
    const std::filesystem::path file = folder / (name + "-" + std::to_string(slot));
    const int handle = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle < 0) continue;
    struct stat made {};
    if (::fstat(handle, &made) != 0 || !S_ISREG(made.st_mode) ||
        ::flock(handle, LOCK_EX | LOCK_NB) != 0) {
      ::close(handle);
      continue;
    }
    const std::string text = readAll(handle);
    const auto token = parseSeatToken(text.substr(0, text.find('\n')));
    return KeptPlace(handle, file, token.value_or(SeatToken{}));
  }
  return std::nullopt;
}

KeptPlace::KeptPlace(int handle, std::filesystem::path file, SeatToken token)
    : handle_(handle), file_(std::move(file)), token_(token) {}

KeptPlace::KeptPlace(KeptPlace&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      file_(std::move(other.file_)),
      token_(other.token_) {}

KeptPlace& KeptPlace::operator=(KeptPlace&& other) noexcept {
  if (this == &other) return *this;
  if (handle_ >= 0) ::close(handle_);
  handle_ = std::exchange(other.handle_, -1);
  file_ = std::move(other.file_);
  token_ = other.token_;
  return *this;
}

KeptPlace::~KeptPlace() {
  if (handle_ >= 0) ::close(handle_);
}

void KeptPlace::keep(const SeatToken& token) {
  token_ = token;
  if (handle_ < 0) return;
  const std::string text = token.empty() ? std::string{} : seatTokenText(token) + "\n";
  // Written in place: the lock is the file's, and a file cut short reads as no token.
  if (::ftruncate(handle_, 0) != 0) return;
  if (!text.empty() && ::pwrite(handle_, text.data(), text.size(), 0) < 0) return;
  ::fsync(handle_);
}

void KeptPlace::forget() {
  token_ = SeatToken{};
  if (handle_ < 0) return;
  std::error_code error;
  std::filesystem::remove(file_, error);
  ::close(handle_);
  handle_ = -1;
}

}  // namespace korva
