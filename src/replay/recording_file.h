// The recording's file: a small versioned text, one record a line, read with every field checked
// so that no file can crash, hang or size an allocation. The format is described in
// docs/replay-format.md.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "core/session_limits.h"
#include "replay/recording.h"

namespace korva {

// Version 2 adds the riders handed back to the pilot; a recording without any is written as
// version 1, as before.
inline constexpr int kRecordingFormatVersion = 2;
inline constexpr int kOldestRecordingFormatVersion = 1;
// Larger files are refused before they are read.
inline constexpr std::size_t kLargestRecordingFile = 64u * 1024u * 1024u;
inline constexpr std::size_t kLongestRecordingLine = 100;
inline constexpr double kLongestRecordedWait = 86400.0;
// One key a machine.
inline constexpr std::size_t kMostKeysAStep = kMostMachines;

// What went wrong, and where: a line from 1, or 0 when the fault is the file as a whole.
struct RecordingFault {
  std::size_t line = 0;
  std::string message;
};

// The whole text of a recording.
std::string recordingText(const Recording& recording);

// Reads the text of a recording, or says what is wrong with it.
std::variant<Recording, RecordingFault> parseRecording(std::string_view text);

// Reads and parses a file: one line naming the file and the line or byte where it went wrong.
std::variant<Recording, std::string> readRecordingFile(const std::filesystem::path& path);

// A round key as the file writes it ("w", "up", "esc"), and back; nothing for other keys.
std::string_view keyToken(std::string_view key);
std::optional<std::string> keyFromToken(std::string_view token);

}  // namespace korva
