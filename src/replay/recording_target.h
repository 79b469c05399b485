// The file a recording is kept in: where its name leads, whether a file can be made there, and
// the recording's whole text put in its place at once, so that the file is always a complete
// recording, whatever happens to the program.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace korva {

// A recording that could not be written, with the reason; `sessionEnding` when the session was
// ending anyway (a quit, a signal), so nobody is left to read it on the screen.
class RecordingNotWritten : public std::runtime_error {
 public:
  explicit RecordingNotWritten(const std::string& what, bool ending = false)
      : std::runtime_error(what), sessionEnding(ending) {}
  bool sessionEnding;
};

class RecordingTarget {
 public:
  explicit RecordingTarget(std::filesystem::path file);

  const std::filesystem::path& file() const { return file_; }
  // Whether the recording can be written, so a player learns before the session, not after
  // it: the name is a regular file, a link to one (the recording then goes to the file it
  // leads to) or nothing yet, and a file can be made beside it. Removes the temporary files
  // that killed runs left beside it. Throws RecordingNotWritten when it cannot be written.
  void checkWritable() const;
  // Puts `text` in the file's place: written whole beside it first, through a temporary file
  // that then takes its place. Throws RecordingNotWritten when it cannot.
  void write(const std::string& text) const;

 private:
  std::filesystem::path file_;
};

}  // namespace korva
