// Feeds any bytes to the recording reader: it must answer with a recording or a fault, never
// crash, hang or read out of bounds; and a recording it accepts must write back to a text that
// reads as the same recording.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "replay/recording_file.h"

#include "require.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korva;
  using fuzz::require;
  const std::string_view text{reinterpret_cast<const char*>(data), size};
  const auto parsed = parseRecording(text);
  if (const auto* fault = std::get_if<RecordingFault>(&parsed)) {
    require(!fault->message.empty());
    return 0;
  }
  const Recording& recording = std::get<Recording>(parsed);
  const auto again = parseRecording(recordingText(recording));
  require(std::holds_alternative<Recording>(again) && std::get<Recording>(again) == recording);
  return 0;
}
