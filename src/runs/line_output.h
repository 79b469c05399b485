// Writing the lines a run prints for scripts (each round's line): a write that fails ends the
// run, since a line that never arrived is a result lost without a word. A closed pipe (the
// reader has all it wanted, as `| head -1`) ends it as SIGPIPE would; any other failure (a full
// disk) is told in one line and ends it with status 1.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace korva {

// The exit status of a run whose lines went into a closed pipe: 128 and SIGPIPE's number.
int closedPipeExitStatus();

class LineOutput {
 public:
  // Lines to `out`, flushed after each one when `eachAtOnce` (a player watches for them); a
  // failure is told on `errors`.
  LineOutput(std::ostream& out, std::ostream& errors, bool eachAtOnce);

  // Writes the line; throws ProgramExit when it, or an earlier one, could not be written.
  void write(const std::string& line);
  // Sends on what is buffered, as write() checks it: for lines that go out together.
  void flush();
  // The same for a run that is ending anyway, already with its own status: a failure is told,
  // and the run's status stands.
  void writeWhileEnding(const std::string& line) noexcept;
  // Flushes what is still buffered, as the run ends with `status`: the status it ends with,
  // which is another when the lines could not all be written.
  int finish(int status) noexcept;

 private:
  // The status the first failure ends the run with (told on `errors`, but for a closed pipe),
  // given `error` from the write that failed; nothing while the lines go out.
  std::optional<int> failure(int error);

  std::ostream& out_;
  std::ostream& errors_;
  bool eachAtOnce_;
  std::optional<int> failed_;
};

}  // namespace korva
