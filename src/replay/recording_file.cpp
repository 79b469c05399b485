// Writing and reading recordings.
#include "replay/recording_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/decimal_number.h"
#include "platform/file_system.h"
#include "platform/key_texts.h"
#include "platform/quoted_name.h"
#include "round/round.h"
#include "session/state_checksum.h"

namespace korva {
namespace {

constexpr std::string_view kMagic = "korva-replay";
constexpr std::size_t kLongestGameVersionField = 32;

// Pairs the word used in the file with the key's text in the program. Both directions search the
// same table, so a key added here can be written and read at once.
struct KeyName {
  std::string_view token;
  std::string_view key;
};
// The arrows and Escape by name; the other steering keys are their own characters.
const std::array<KeyName, 5> kKeyNames{{
    {"up", keys::kUp},
    {"right", keys::kRight},
    {"down", keys::kDown},
    {"left", keys::kLeft},
    {"esc", keys::kEscape},
}};

// A 32-bit value fills only the low half of the 16 digits that a round's checksum has in the file,
// so dropping the first eight characters loses nothing but zeros.
std::string hex32(std::uint32_t value) {
  return checksumText(value).substr(8);
}

// Seconds with two decimals, as the waits are kept.
std::string secondsText(double seconds) {
  // Rounding to whole hundredths comes before the split, so a carry reaches the seconds: 1.999
  // becomes 200 and then "2.00". Clamping first keeps the text within the range waitField accepts.
  const long hundredths = std::lround(std::clamp(seconds, 0.0, kLongestRecordedWait) * 100.0);
  std::string text = std::to_string(hundredths / 100) + ".";
  const long rest = hundredths % 100;
  // Without the padding, 1.05 seconds (105 hundredths, rest 5) would read "1.5".
  if (rest < 10) text += '0';
  return text + std::to_string(rest);
}

// The seconds of a quit wait are not written; waitField gives them back as 0.
std::string waitText(const WaitEnding& wait) {
  return wait.quit ? "quit" : secondsText(wait.seconds);
}

// ---- reading --------------------------------------------------------------------------------

std::vector<std::string_view> fieldsOf(std::string_view line) {
  // The fields are views into the line, so they last only as long as the text being parsed. Two
  // spaces in a row give an empty field, which the number, key and check readers refuse, and an
  // empty line gives no fields at all.
  std::vector<std::string_view> fields;
  while (!line.empty()) {
    const std::size_t space = line.find(' ');
    fields.push_back(line.substr(0, space));
    if (space == std::string_view::npos) break;
    line.remove_prefix(space + 1);
  }
  return fields;
}

// A number as the format writes it: decimal digits, no sign, no leading zero.
template <typename Number>
std::optional<Number> wholeNumber(std::string_view field, Number most) {
  return parseDecimal<Number>(field, Number{0}, most);
}

// The game's version as the header gives it: three numbers as the format writes them, joined
// by points ("1.0.0"), as the game's own version always is.
bool isGameVersion(std::string_view field) {
  if (field.size() > kLongestGameVersionField) return false;
  for (int part = 0; part < 3; ++part) {
    const std::size_t point = field.find('.');
    const bool last = part == 2;
    if (last != (point == std::string_view::npos)) return false;
    if (!wholeNumber<std::uint32_t>(field.substr(0, point), UINT32_MAX)) return false;
    if (!last) field.remove_prefix(point + 1);
  }
  return true;
}

// The width must be exact and the letters lower case. Callers ask for 8 digits into 32 bits or 16
// into 64, so the value always fits, and with the characters already checked the result of
// from_chars needs no test.
template <typename Number>
std::optional<Number> hexNumber(std::string_view field, std::size_t digits) {
  if (field.size() != digits) return std::nullopt;
  for (const char c : field) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  Number value{};
  std::from_chars(field.data(), field.data() + field.size(), value, 16);
  return value;
}

// "quit", or seconds as digits, a point and two decimals, as the writer puts them.
std::optional<WaitEnding> waitField(std::string_view field) {
  if (field == "quit") return WaitEnding{true, 0};
  const std::size_t point = field.find('.');
  if (point == std::string_view::npos || field.size() - point != 3) return std::nullopt;
  const auto seconds =
      wholeNumber<long>(field.substr(0, point), static_cast<long>(kLongestRecordedWait));
  // Two decimals, "05" included: a fraction, not a number of its own.
  const std::string_view decimals = field.substr(point + 1);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!seconds || !digit(decimals[0]) || !digit(decimals[1])) return std::nullopt;
  const long hundredths = *seconds * 100 + (decimals[0] - '0') * 10 + (decimals[1] - '0');
  if (hundredths > static_cast<long>(kLongestRecordedWait) * 100) return std::nullopt;
  return WaitEnding{false, static_cast<double>(hundredths) / 100.0};
}

// Tabs and carriage returns fall below the space, so a file with Windows line ends is refused.
// Bytes above 127 fail whether char is signed (negative, below the space) or unsigned (above the
// tilde).
bool printable(std::string_view line) {
  for (const char c : line) {
    if (c < ' ' || c > '~') return false;
  }
  return true;
}

class Parser {
 public:
  std::variant<Recording, RecordingFault> parse(std::string_view text) {
    if (text.empty()) return RecordingFault{0, "the file is empty"};
    if (text.size() > kLargestRecordingFile) return RecordingFault{0, "the file is too large"};
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      if (end == std::string_view::npos) {
        return RecordingFault{line_ + 1, "the last line is cut short (no line end)"};
      }
      std::string_view line = text.substr(0, end);
      text.remove_prefix(end + 1);
      ++line_;
      if (line.size() > kLongestRecordingLine) return fault("the line is too long");
      if (!printable(line)) return fault("the line holds a character that is not plain text");
      if (line.starts_with(' ') || line.ends_with(' ') || line.find("  ") != line.npos) {
        return fault("the fields are not one space apart, with none before or after them");
      }
      if (const auto problem = take(fieldsOf(line))) return fault(*problem);
    }
    if (stage_ == Stage::Header) return RecordingFault{0, "the header is missing"};
    if (stage_ == Stage::Seed) return RecordingFault{line_, "the seed is missing"};
    if (stage_ == Stage::Title) return RecordingFault{line_, "the title record is missing"};
    if (stage_ == Stage::InRound) {
      return RecordingFault{
          line_, "the file ends inside round " + std::to_string(rounds()) + ": it is cut short"};
    }
    return std::move(recording_);
  }

 private:
  // The stage says what the next line may be. InRound is entered only by startRound and left only
  // by endRound, and a quit wait or a stopped round leads to Over, which accepts nothing more.
  enum class Stage { Header, Seed, Title, BetweenRounds, InRound, AfterRound, Over };

  RecordingFault fault(std::string message) const { return {line_, std::move(message)}; }
  long rounds() const { return static_cast<long>(recording_.rounds.size()); }
  // Needs at least one round; the stages that use it come after startRound has added one.
  RecordedRound& round() { return recording_.rounds.back(); }

  // Nothing when the line is good; otherwise what is wrong with it.
  std::optional<std::string> take(const std::vector<std::string_view>& f) {
    const std::string_view kind = f.empty() ? std::string_view{} : f[0];
    switch (stage_) {
      case Stage::Header:
        return header(f);
      case Stage::Seed: {
        // A session that ended at the title never took its seed.
        if (version_ >= 3 && kind == "title") {
          stage_ = Stage::Title;
          if (const auto problem = take(f)) return problem;
          if (!recording_.title.quit) return "only a session that ended at the title has no seed";
          return std::nullopt;
        }
        if (f.size() != 2 || kind != "seed") return "expected \"seed\" and a number";
        const auto seed = wholeNumber<std::uint64_t>(f[1], UINT64_MAX);
        if (!seed) return "the seed is not a number from 0 to 18446744073709551615";
        recording_.seed = *seed;
        stage_ = Stage::Title;
        return std::nullopt;
      }
      case Stage::Title: {
        if (f.size() != 2 || kind != "title") return "expected \"title\" and how its wait ended";
        const auto wait = waitField(f[1]);
        if (!wait) return "the title wait is not \"quit\" or seconds from 0 to 86400";
        recording_.title = *wait;
        stage_ = wait->quit ? Stage::Over : Stage::BetweenRounds;
        return std::nullopt;
      }
      case Stage::BetweenRounds:
        return startRound(f);
      case Stage::InRound:
        if (kind == "end" || kind == "stop") return endRound(f);
        if (f.size() >= 2 && f[1] == "pilot") return release(f);
        return key(f);
      case Stage::AfterRound:
        // A round played out is followed by its report (or nothing, when the program was
        // stopped before its report ended): never straight by the next round.
        if (kind == "round")
          return "the report of round " + std::to_string(rounds()) + " is missing";
        if (f.size() != 2 || kind != "report") return "expected \"report\" and how its wait ended";
        if (const auto wait = waitField(f[1])) {
          round().report = *wait;
          stage_ = wait->quit ? Stage::Over : Stage::BetweenRounds;
          return std::nullopt;
        }
        return "the report wait is not \"quit\" or seconds from 0 to 86400";
      case Stage::Over:
        return "nothing may follow the end of the session";
    }
    return "unreadable";
  }

  std::optional<std::string> header(const std::vector<std::string_view>& f) {
    if (f.size() != 4 || f[0] != kMagic || f[2] != "game") {
      std::string starts;
      for (int v = kOldestRecordingFormatVersion; v <= kRecordingFormatVersion; ++v) {
        if (!starts.empty()) starts += v == kRecordingFormatVersion ? " or " : ", ";
        starts += "\"" + std::string{kMagic} + " " + std::to_string(v) + " game\"";
      }
      return "this is not a Korva recording (it should start " + starts + ")";
    }
    const auto version = wholeNumber<int>(f[1], 1000000);
    if (!version) return "the format version is not a number";
    if (*version < kOldestRecordingFormatVersion || *version > kRecordingFormatVersion) {
      return "the recording is in format version " + std::to_string(*version) +
             "; this game reads versions " + std::to_string(kOldestRecordingFormatVersion) +
             " to " + std::to_string(kRecordingFormatVersion);
    }
    version_ = *version;
    if (!isGameVersion(f[3])) {
      return "the game version \"" + std::string{f[3]} +
             "\" is not three numbers joined by points, such as 1.0.0";
    }
    recording_.gameVersion = std::string{f[3]};
    stage_ = Stage::Seed;
    return std::nullopt;
  }

  std::optional<std::string> startRound(const std::vector<std::string_view>& f) {
    if (f.size() != 2 || f[0] != "round") return "expected \"round\" and its number";
    const auto number = wholeNumber<long>(f[1], kMostSessionRounds);
    // Rounds count from 1 without gaps, so a missing or repeated round is noticed at its first
    // line.
    if (!number || *number != rounds() + 1) {
      return "expected round " + std::to_string(rounds() + 1);
    }
    recording_.rounds.emplace_back();
    stage_ = Stage::InRound;
    return std::nullopt;
  }

  // "<step> pilot <rider>...": riders back to the computer pilot before the step's keys.
  std::optional<std::string> release(const std::vector<std::string_view>& f) {
    if (version_ < 2) return "riders handed to the pilot need format version 2";
    if (f.size() < 3 || f.size() > 2 + static_cast<std::size_t>(kRiderCount)) {
      return "expected a step, \"pilot\" and the riders";
    }
    const auto step = wholeNumber<long>(f[0], kMostRoundSteps);
    if (!step) return "the step is not a number from 0 to " + std::to_string(kMostRoundSteps);
    const RecordedRound& r = round();
    // A release comes before the keys of its own step, so an equal step is already too late: after
    // a key at step 120, "120 pilot 2" is refused and "121 pilot 2" passes. Two releases cannot
    // share a step either; their riders belong on one line.
    const bool afterKey = !r.keyed.empty() && r.keyed.back().step >= *step;
    const bool afterRelease = !r.released.empty() && r.released.back().step >= *step;
    if (afterKey || afterRelease) return "step " + std::to_string(*step) + " is out of order";
    RecordedRelease released{*step, {}};
    for (std::size_t i = 2; i < f.size(); ++i) {
      const auto rider = wholeNumber<int>(f[i], kRiderCount);
      if (!rider || *rider < 1) return "\"" + std::string{f[i]} + "\" is not a rider from 1 to 4";
      // Strictly rising, so a rider named twice is refused too.
      if (!released.riders.empty() && *rider <= released.riders.back()) {
        return "the riders are not in rising order";
      }
      released.riders.push_back(*rider);
    }
    round().released.push_back(std::move(released));
    return std::nullopt;
  }

  // "<step> <key>... <check>", or "<step> <key>... esc" for the step Escape ended.
  std::optional<std::string> key(const std::vector<std::string_view>& f) {
    if (f.size() < 2 || f.size() > kMostKeysAStep + 2) {
      return "expected a step, its keys and a check";
    }
    const auto step = wholeNumber<long>(f[0], kMostRoundSteps);
    if (!step) return "the step is not a number from 0 to " + std::to_string(kMostRoundSteps);
    if (!round().keyed.empty()) {
      const RecordedStep& last = round().keyed.back();
      // A missing check is what marks a step as ended by Escape, here and in endRound.
      if (!last.checkAfter) return "nothing may follow Escape but the round's stop";
      if (*step <= last.step) return "step " + std::to_string(*step) + " is out of order";
    }
    // An equal step is fine here, unlike in release: the riders go back to the pilot first, then
    // the step's keys apply.
    if (!round().released.empty() && *step < round().released.back().step) {
      return "step " + std::to_string(*step) + " is out of order";
    }
    RecordedStep recorded{*step, {}, std::nullopt};
    // Between the step and the last field: the keys before Escape, or before the check.
    const bool escape = f.back() == "esc";
    // Leaves out the step and the last field, which is the check or "esc". "90 up 0123abcd" has
    // one key field; "90 esc" has none, which only Escape allows. The size test above keeps this
    // from wrapping below zero.
    const std::size_t keyFields = f.size() - 2;
    if (!escape && keyFields == 0) return "the step has no key, or its check is missing";
    for (std::size_t i = 1; i <= keyFields; ++i) {
      auto text = keyFromToken(f[i]);
      if (!text) return "\"" + std::string{f[i]} + "\" is not one of the game's keys";
      if (*text == keys::kEscape) return "Escape ends its step: it comes last, with no check";
      recorded.keys.push_back(std::move(*text));
    }
    if (escape) {
      // With "esc" in the check's place, the field count alone would let one key too many through,
      // since Escape counts as a key itself.
      if (recorded.keys.size() == kMostKeysAStep) return "a step has one key from each machine";
      recorded.keys.push_back(keys::kEscape);
    } else {
      recorded.checkAfter = hexNumber<std::uint32_t>(f.back(), 8);
      if (!recorded.checkAfter) return "the check is not 8 hex digits";
    }
    round().keyed.push_back(std::move(recorded));
    return std::nullopt;
  }

  std::optional<std::string> endRound(const std::vector<std::string_view>& f) {
    RecordedRound& r = round();
    if (f[0] == "stop" && f.size() >= 2 && (f[1] == "arena" || f[1] == "settling")) {
      if (version_ < 3) return "a round stopped in its arena or its settlement needs version 3";
      return f[1] == "arena" ? arenaStop(f) : settlementStop(f);
    }
    if (f.size() != 3) return "expected the round's steps and its checksum";
    const auto steps = wholeNumber<long>(f[1], kMostRoundSteps);
    if (!steps)
      return "the step count is not a number from 0 to " + std::to_string(kMostRoundSteps);
    const auto checksum = hexNumber<std::uint64_t>(f[2], 16);
    if (!checksum) return "the checksum is not 16 hex digits";
    r.finished = f[0] == "end";
    r.steps = *steps;
    r.checksum = *checksum;
    if (r.finished && r.steps == 0) return "a round that was played out has steps";
    if (!r.keyed.empty()) {
      const RecordedStep& last = r.keyed.back();
      const bool escape = !last.checkAfter;
      if (escape && (r.finished || last.step != r.steps)) {
        return "a round that Escape ended stops in Escape's step";
      }
      if (!escape && last.step >= r.steps) return "a key lies after the round's last step";
    }
    if (!r.released.empty()) {
      const bool escape = !r.keyed.empty() && !r.keyed.back().checkAfter;
      const long last = r.released.back().step;
      if (last > r.steps || (!escape && last == r.steps)) {
        return "a rider is handed to the pilot after the round's last step";
      }
    }
    stage_ = r.finished ? Stage::AfterRound : Stage::Over;
    return std::nullopt;
  }

  // "stop arena <checksum>": the session ended before the round's first step.
  std::optional<std::string> arenaStop(const std::vector<std::string_view>& f) {
    if (f.size() != 3) return "expected \"stop arena\" and the checksum";
    const auto checksum = hexNumber<std::uint64_t>(f[2], 16);
    if (!checksum) return "the checksum is not 16 hex digits";
    RecordedRound& r = round();
    if (!r.keyed.empty() || !r.released.empty()) {
      return "a round stopped in its arena has no steps";
    }
    r.stoppedAt = RoundStop::ArenaDrawing;
    r.checksum = *checksum;
    stage_ = Stage::Over;
    return std::nullopt;
  }

  // "stop settling <steps> <checksum>": the round was played out, the session ended while it
  // was settled.
  std::optional<std::string> settlementStop(const std::vector<std::string_view>& f) {
    if (f.size() != 4) return "expected \"stop settling\", the round's steps and the checksum";
    const auto steps = wholeNumber<long>(f[2], kMostRoundSteps);
    if (!steps || *steps == 0) {
      return "the step count is not a number from 1 to " + std::to_string(kMostRoundSteps);
    }
    const auto checksum = hexNumber<std::uint64_t>(f[3], 16);
    if (!checksum) return "the checksum is not 16 hex digits";
    RecordedRound& r = round();
    if (!r.keyed.empty()) {
      if (!r.keyed.back().checkAfter) return "a round that Escape ended stops in Escape's step";
      if (r.keyed.back().step >= *steps) return "a key lies after the round's last step";
    }
    if (!r.released.empty() && r.released.back().step >= *steps) {
      return "a rider is handed to the pilot after the round's last step";
    }
    r.stoppedAt = RoundStop::Settlement;
    r.steps = *steps;
    r.checksum = *checksum;
    stage_ = Stage::Over;
    return std::nullopt;
  }

  Recording recording_;
  Stage stage_ = Stage::Header;
  std::size_t line_ = 0;
  int version_ = kRecordingFormatVersion;
};

}  // namespace

// The view returned points into the key tables, not into the argument, so it may outlive the
// caller's string. It is empty for a text that is not one of the game's keys, which keyFromToken
// relies on.
std::string_view keyToken(std::string_view key) {
  for (const KeyName& name : kKeyNames) {
    if (key == name.key) return name.token;
  }
  for (const SteeringKey& steering : SteeringKeyTable) {
    if (key == steering.text) return steering.text;
  }
  return {};
}

std::optional<std::string> keyFromToken(std::string_view token) {
  for (const KeyName& name : kKeyNames) {
    if (token == name.token) return std::string{name.key};
  }
  // Only single characters may stand for themselves; the named keys were dealt with above by their
  // words.
  if (token.size() == 1 && !keyToken(token).empty()) return std::string{token};
  return std::nullopt;
}

int formatVersionFor(const Recording& recording) {
  // Each version only where an older reader could not take the file.
  const bool stops =
      std::any_of(recording.rounds.begin(), recording.rounds.end(),
                  [](const auto& r) { return !r.finished && r.stoppedAt != RoundStop::InSteps; });
  if (stops || !recording.seed) return 3;
  const bool releases = std::any_of(recording.rounds.begin(), recording.rounds.end(),
                                    [](const RecordedRound& r) { return !r.released.empty(); });
  return releases ? 2 : 1;
}

std::string recordingText(const Recording& recording) {
  std::string text = std::string{kMagic} + " " + std::to_string(formatVersionFor(recording)) +
                     " game " + recording.gameVersion + "\n";
  if (recording.seed) text += "seed " + std::to_string(*recording.seed) + "\n";
  text += "title " + waitText(recording.title) + "\n";
  for (std::size_t i = 0; i < recording.rounds.size(); ++i) {
    const RecordedRound& round = recording.rounds[i];
    text += "round " + std::to_string(i + 1) + "\n";
    std::size_t nextRelease = 0;
    const auto releasesBefore = [&](long step) {
      for (; nextRelease < round.released.size() && round.released[nextRelease].step <= step;
           ++nextRelease) {
        const RecordedRelease& released = round.released[nextRelease];
        text += std::to_string(released.step) + " pilot";
        for (const int rider : released.riders) text += " " + std::to_string(rider);
        text += "\n";
      }
    };
    for (const RecordedStep& step : round.keyed) {
      releasesBefore(step.step);
      text += std::to_string(step.step);
      for (const std::string& key : step.keys) text += " " + std::string{keyToken(key)};
      if (step.checkAfter) text += " " + hex32(*step.checkAfter);
      text += "\n";
    }
    releasesBefore(kMostRoundSteps);
    const std::string checksum = checksumText(round.checksum);
    if (round.finished) {
      text += "end " + std::to_string(round.steps) + " " + checksum + "\n";
    } else if (round.stoppedAt == RoundStop::ArenaDrawing) {
      text += "stop arena " + checksum + "\n";
    } else if (round.stoppedAt == RoundStop::Settlement) {
      text += "stop settling " + std::to_string(round.steps) + " " + checksum + "\n";
    } else {
      text += "stop " + std::to_string(round.steps) + " " + checksum + "\n";
    }
    // The last round's report line is left out while its report is still to come.
    if (round.report) text += "report " + waitText(*round.report) + "\n";
  }
  return text;
}

std::variant<Recording, RecordingFault> parseRecording(std::string_view text) {
  return Parser{}.parse(text);
}

std::variant<Recording, std::string> readRecordingFile(const std::filesystem::path& path) {
  const std::string name = quotedName(path.string());
  auto read = readWholeRegularFile(path, kLargestRecordingFile);
  if (const auto* fault = std::get_if<RegularFileFault>(&read)) {
    switch (fault->refusal) {
      case FileRefusal::CannotOpen:
        return name + ": cannot be opened: " + std::strerror(fault->error);
      case FileRefusal::NotRegularFile:
        return name + ": not a regular file";
      case FileRefusal::TooLarge:
        return name + ": too large for a recording (over 64 MB)";
      case FileRefusal::CannotRead:
        return name + ": cannot be read: " + std::strerror(fault->error);
    }
  }
  auto parsed = parseRecording(std::get<std::string>(read));
  if (auto* fault = std::get_if<RecordingFault>(&parsed)) {
    if (fault->line == 0) return name + ": " + fault->message;
    return name + ":" + std::to_string(fault->line) + ": " + fault->message;
  }
  return std::get<Recording>(std::move(parsed));
}

}  // namespace korva
