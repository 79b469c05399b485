// Where a recording is kept, and its text written over it whole.
#include "replay/recording_target.h"

#include <string_view>
#include <utility>
#include <variant>

#include "platform/file_system.h"
#include "platform/quoted_name.h"

namespace korva {
namespace {

[[noreturn]] void cannotWrite(const std::filesystem::path& file, const std::string& what) {
  throw RecordingNotWritten("cannot write the recording " + quotedName(file.string()) + ": " +
                            what);
}

// The temporary files beside the target are named after it with this marker: see FileReplacement.
constexpr std::string_view kTemporaryMarker = ".korva-temp-";

// Where the recording goes: the name itself, or the regular file a link at it leads to. Throws
// for a name that is something else than a regular file, so that it is left as it is.
std::filesystem::path recordingTarget(const std::filesystem::path& file) {
  auto target = writableTarget(file);
  if (const auto* refusal = std::get_if<std::string>(&target)) cannotWrite(file, *refusal);
  return std::get<std::filesystem::path>(std::move(target));
}

}  // namespace

RecordingFileTarget::RecordingFileTarget(std::filesystem::path file) : file_(std::move(file)) {}

void RecordingFileTarget::checkWritable() const {
  const FileReplacement replacement(recordingTarget(file_), std::string{kTemporaryMarker});
  replacement.removeStaleTemporaries();
  // A file made and taken away again beside the target: the folder takes new files.
  if (const auto refusal = replacement.checkCanReplace()) cannotWrite(file_, *refusal);
}

void RecordingFileTarget::write(const std::string& text) const {
  // Beside the target, so the rename that puts the file in place stays on one file system, and
  // the target is either the whole old recording or the whole new one.
  const FileReplacement replacement(recordingTarget(file_), std::string{kTemporaryMarker});
  if (const auto refusal = replacement.replaceWith(text)) cannotWrite(file_, *refusal);
}

}  // namespace korva
