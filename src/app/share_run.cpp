// Printing a recording's link.
#include "app/share_run.h"

#include <ostream>
#include <variant>

#include "app/share_link.h"
#include "platform/quoted_name.h"
#include "replay/recording_file.h"

namespace korva {

int shareRecording(const std::string& file, std::string_view pageAddress, std::ostream& out,
                   std::ostream& errors) {
  auto read = readRecordingFile(file);
  if (const auto* message = std::get_if<std::string>(&read)) {
    errors << "korva: " << *message << '\n';
    return 1;
  }
  const std::string link = shareLink(pageAddress, std::get<Recording>(read));
  if (link.size() > kLongestShareLink) {
    errors << "korva: " << quotedName(file) << ": its link would be " << link.size()
           << " characters long, and a link may be at most " << kLongestShareLink
           << "; send the file itself\n";
    return 1;
  }
  out << link << '\n';
  out.flush();
  return out ? 0 : 1;
}

}  // namespace korva
