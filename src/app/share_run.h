// `korva --share FILE`: the link that carries a recording to the page, on standard output.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace korva {

// Reads and checks `file` as a replay would, then prints its link to `pageAddress`. A file that
// cannot be read, and a recording too long for a link (the message names its length), are
// told on `errors` with status 1.
int shareRecording(const std::string& file, std::string_view pageAddress, std::ostream& out,
                   std::ostream& errors);

}  // namespace korva
