// Reading a data file that must be a regular file: a folder, a FIFO or a device of the same
// name counts as no file, and opening never blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korva {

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

}  // namespace korva
