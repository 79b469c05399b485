// The search for the glyph files' folder.
#include "session/glyph_folders.h"

#include "platform/file_system.h"
#include "render/glyph_file.h"

namespace korva {

// Settles on the first folder, in list order, where digit 0's file is a regular file; the other
// nine digits are not looked for, so reading one can still fail later.
GlyphFolderChoice chooseGlyphFolder(std::span<const std::filesystem::path> folders) {
  for (const std::filesystem::path& folder : folders) {
    if (isRegularFile(glyphFilePath(folder, 0))) return {folder, true};
  }
  // back() needs a non-empty span, so this case comes first; an empty path joined with a file name
  // leaves the bare name.
  if (folders.empty()) return {{}, isRegularFile(glyphFilePath({}, 0))};
  return {folders.back(), false};
}

std::filesystem::path glyphFilePath(const std::filesystem::path& folder, int digit) {
  return folder / glyphFileName(digit);
}

std::string describeFolders(std::span<const std::filesystem::path> folders) {
  if (folders.empty()) return "the working directory";
  std::string text;
  for (const std::filesystem::path& folder : folders) {
    if (!text.empty()) text += ", ";
    text += folder.string();
  }
  return text;
}

}  // namespace korva
