// Which of the searched folders the digit glyph files are read from.
#pragma once

#include <filesystem>
#include <span>
#include <string>

namespace korva {

struct GlyphFolderChoice {
  // The folder all ten files are read from; empty for the working directory by bare names.
  std::filesystem::path folder;
  // False when no folder held "d0.dat": then the folder is the last one searched, so the stop
  // that follows names where the game looked last.
  bool holdsGlyphs = false;
};

// The first folder, in order, that holds "d0.dat" as a regular file.
GlyphFolderChoice chooseGlyphFolder(std::span<const std::filesystem::path> folders);

// Where the file for `digit` is looked for in a chosen folder.
std::filesystem::path glyphFilePath(const std::filesystem::path& folder, int digit);

// "<a>, <b>, <c>": every folder searched, for the player to compare with the install.
std::string describeFolders(std::span<const std::filesystem::path> folders);

}  // namespace korva
