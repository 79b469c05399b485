// Where a recording is kept as the session goes: its file (where its name leads, whether a file
// can be made there, and the recording's whole text put in its place at once, so that the file
// is always a complete recording, whatever happens to the program), or the host's memory, for
// the session's short link.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/kept_replays.h"

namespace korva {

// A recording that could not be written, with the reason; `sessionEnding` when the session was
// ending anyway (a quit, a signal), so nobody is left to read it on the screen.
class RecordingNotWritten : public std::runtime_error {
 public:
  explicit RecordingNotWritten(const std::string& what, bool ending = false)
      : std::runtime_error(what), sessionEnding(ending) {}
  bool sessionEnding;
};

// Where a recording is put as the session goes: each write is the whole recording so far.
class RecordingTarget {
 public:
  virtual ~RecordingTarget() = default;
  // Whether the recording can be written, so a player learns before the session, not after it.
  // Throws RecordingNotWritten when it cannot be.
  virtual void checkWritable() const = 0;
  // Puts `text` in place of what the target held. Throws RecordingNotWritten when it cannot.
  virtual void write(const std::string& text) const = 0;
};

class RecordingFileTarget final : public RecordingTarget {
 public:
  explicit RecordingFileTarget(std::filesystem::path file);

  const std::filesystem::path& file() const { return file_; }
  // The name is a regular file, a link to one (the recording then goes to the file it leads to)
  // or nothing yet, and a file can be made beside it. Removes the temporary files that killed
  // runs left beside it.
  void checkWritable() const override;
  // Written whole beside the file first, through a temporary file that then takes its place.
  void write(const std::string& text) const override;

 private:
  std::filesystem::path file_;
};

// The recording kept in the host's memory under the name of its short link, for as long as the
// kept replays keep it (platform/kept_replays.h). A recording too large to keep is simply not
// kept: its link then says so, and the session goes on.
class KeptRecordingTarget final : public RecordingTarget {
 public:
  KeptRecordingTarget(KeptReplays& kept, ReplayName name) : kept_(kept), name_(std::move(name)) {}

  const ReplayName& name() const { return name_; }
  void checkWritable() const override {}
  void write(const std::string& text) const override { kept_.keep(name_, text); }

 private:
  KeptReplays& kept_;
  ReplayName name_;
};

}  // namespace korva
