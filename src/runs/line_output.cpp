// Round lines, checked as they are written.
#include "runs/line_output.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ostream>

#include "platform/program_control.h"

namespace korva {

int closedPipeExitStatus() {
  return 128 + SIGPIPE;
}

LineOutput::LineOutput(std::ostream& out, std::ostream& errors, bool eachAtOnce)
    : out_(out), errors_(errors), eachAtOnce_(eachAtOnce) {}

std::optional<int> LineOutput::failure(int error) {
  if (out_ || failed_) return failed_;
  // The first failure is the one that says why; the stream fails every write after it.
  if (error == EPIPE) {
    failed_ = closedPipeExitStatus();
  } else {
    failed_ = 1;
    errors_ << "korva: cannot write the round lines"
            << (error != 0 ? std::string{": "} + std::strerror(error) : std::string{}) << '\n'
            << std::flush;
  }
  return failed_;
}

void LineOutput::write(const std::string& line) {
  // The stream keeps no reason of its own: the failing write's is the one left in errno.
  errno = 0;
  out_ << line << '\n';
  if (eachAtOnce_) out_.flush();
  if (const auto status = failure(errno)) endProgram(*status);
}

void LineOutput::flush() {
  errno = 0;
  out_.flush();
  if (const auto status = failure(errno)) endProgram(*status);
}

void LineOutput::writeWhileEnding(const std::string& line) noexcept {
  try {
    errno = 0;
    out_ << line << '\n' << std::flush;
    failure(errno);
  } catch (...) {
    // The run is ending with its own status; a line it could not add changes nothing.
  }
}

int LineOutput::finish(int status) noexcept {
  try {
    errno = 0;
    out_.flush();
    if (const auto failed = failure(errno); failed && status == 0) return *failed;
  } catch (...) {
  }
  return status;
}

}  // namespace korva
