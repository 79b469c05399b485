// Reading a data file that must be a regular file: a folder, a FIFO or a device of the same
// name counts as no file, and opening never blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace korva {

// Whether the name is, after following links, a regular file.
bool isRegularFile(const std::filesystem::path& path);

// Up to `limit` bytes from the start of the file, which is closed again before this returns;
// nothing when the name is not a regular file or it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> readRegularFileStart(const std::filesystem::path& path,
                                                              std::size_t limit);

}  // namespace korva
