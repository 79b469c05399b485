// The recording's file: what it writes, that it reads back the same, and the clear line for
// every kind of bad file.
#include "replay/recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/play_state.h"
#include "core/version.h"
#include "platform/fnv1a.h"
#include "platform/keyboard.h"
#include "platform/quoted_name.h"
#include "session/state_checksum.h"
#include "support/scratch_folder.h"

namespace korva {
namespace {

// Checks the recording format in both directions around one sample session, held as a Recording
// and as the exact text it must become. The text is written, parsed back and compared, then
// spoiled one edit at a time to see which line the parser blames. The last test repeats this
// through real files, where a fault is a single message that starts with the path. The sample and
// its text must change together, and the bad cases also count on the text's line numbers.
Recording sample() {
  Recording r;
  r.gameVersion = "1.0.0";
  r.seed = 4321987;
  r.title = {false, 1.5};
  RecordedRound first;
  first.keyed = {
      {0, {"w"}, 0x0123abcdu}, {17, {keys::kLeft}, 0xffffffffu}, {18, {"4", "i", keys::kUp}, 0u}};
  first.steps = 1582;
  first.checksum = 0x9f3a61c07d2e4b15u;
  first.finished = true;
  // A wait ending holds whether the session was closed there and, if not, the seconds waited,
  // written with two decimals: 2.25 becomes "report 2.25".
  first.report = WaitEnding{false, 2.25};
  RecordedRound second;
  second.steps = 900;
  second.checksum = 1;
  second.finished = true;
  second.report = WaitEnding{false, 0};
  RecordedRound third;
  // The Escape step carries no check, and its number equals the round's step count, 40. The round
  // is left unfinished and without a report, so it is written with "stop" where the others have
  // "end".
  third.keyed = {{3, {"i"}, 0x10u}, {40, {"a", keys::kEscape}, std::nullopt}};
  third.steps = 40;
  third.checksum = 0xfedcba9876543210u;
  r.rounds = {first, second, third};
  return r;
}

const char* const kSampleText =
    "korva-replay 1 game 1.0.0\n"
    "seed 4321987\n"
    "title 1.50\n"
    "round 1\n"
    "0 w 0123abcd\n"
    "17 left ffffffff\n"
    "18 4 i up 00000000\n"
    "end 1582 9f3a61c07d2e4b15\n"
    "report 2.25\n"
    "round 2\n"
    "end 900 0000000000000001\n"
    "report 0.00\n"
    "round 3\n"
    "3 i 00000010\n"
    "40 a esc\n"
    "stop 40 fedcba9876543210\n";

TEST(RecordingFile, WritesTheDocumentedTextAndReadsItBack) {
  EXPECT_EQ(recordingText(sample()), kSampleText);
  // Parsing yields either a Recording or a RecordingFault. The assertion comes before std::get,
  // which throws on the wrong alternative; the fault's message is fetched only when the assertion
  // fails.
  const auto parsed = parseRecording(kSampleText);
  ASSERT_TRUE(std::holds_alternative<Recording>(parsed))
      << std::get<RecordingFault>(parsed).message;
  EXPECT_EQ(std::get<Recording>(parsed), sample());
}

TEST(RecordingFile, EverySessionEndingReadsBackAsItWasWritten) {
  struct Case {
    const char* what;
    Recording recording;
  };
  Recording titleQuit;
  titleQuit.gameVersion = "1.0.0";
  titleQuit.title = {true, 0};
  Recording reportQuit = sample();
  reportQuit.rounds.pop_back();
  reportQuit.rounds.back().report = WaitEnding{true, 0};
  Recording reportToCome = sample();
  reportToCome.rounds.pop_back();
  reportToCome.rounds.back().report.reset();
  Recording closedMidRound = sample();
  closedMidRound.rounds.back().keyed.pop_back();
  Recording closedInArena = sample();
  closedInArena.rounds.back() = RecordedRound{};
  closedInArena.rounds.back().stoppedAt = RoundStop::ArenaDrawing;
  closedInArena.rounds.back().checksum = 0x0123456789abcdefu;
  Recording closedInSettlement = closedMidRound;
  closedInSettlement.rounds.back().stoppedAt = RoundStop::Settlement;
  Recording titleQuitUnseeded = titleQuit;
  titleQuitUnseeded.seed.reset();
  const Case cases[] = {{"closed at the title", titleQuit},
                        {"closed at a report", reportQuit},
                        {"cut before a report ended", reportToCome},
                        {"closed inside a round", closedMidRound},
                        {"closed while the arena went up", closedInArena},
                        {"closed while the round was settled", closedInSettlement},
                        {"closed at the title before a seed was taken", titleQuitUnseeded},
                        {"ended by Escape", sample()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto parsed = parseRecording(recordingText(c.recording));
    ASSERT_TRUE(std::holds_alternative<Recording>(parsed))
        << std::get<RecordingFault>(parsed).message;
    EXPECT_EQ(std::get<Recording>(parsed), c.recording);
  }
}

// A computer-only round and a round with a thousand keys, as the file keeps them.
TEST(RecordingFile, RoundsCostLittle) {
  Recording r = sample();
  r.rounds = {};
  const std::size_t header = recordingText(r).size();
  r.rounds = {sample().rounds[1]};
  EXPECT_LT(recordingText(r).size() - header, 60u) << recordingText(r);
  RecordedRound busy;
  for (long step = 0; step < 1000; ++step) busy.keyed.push_back({step * 3, {"k"}, 0xabcdef01u});
  busy.steps = 3000;
  busy.finished = true;
  r.rounds = {busy};
  EXPECT_LT(recordingText(r).size() - header, 20000u);
}

// Changes the first occurrence only. If the sample no longer contains the wanted text, the test
// fails here and names it, instead of quietly parsing an unspoiled file.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

struct BadCase {
  const char* what;
  std::string text;
  std::size_t line;  // 0: the file as a whole
};

TEST(RecordingFile, BadFilesAreNamedWithTheirLine) {
  const std::string good = kSampleText;
  const BadCase cases[] = {
      {"empty", "", 0},
      {"not a recording", "hello\n", 1},
      {"newer format", replaced(good, "korva-replay 1", "korva-replay 4"), 1},
      {"a format version with a leading zero", replaced(good, "korva-replay 1", "korva-replay 01"),
       1},
      {"a stop in the arena before version 3",
       replaced(good, "stop 40 fedcba9876543210", "stop arena fedcba9876543210"), 16},
      {"a stop in the settlement before version 3",
       replaced(good, "stop 40 fedcba9876543210", "stop settling 40 fedcba9876543210"), 16},
      {"no seed before version 3", replaced(good, "seed 4321987\n", ""), 2},
      {"no seed", "korva-replay 1 game 1.0.0\n", 1},
      {"seed not a number", replaced(good, "seed 4321987", "seed 12x"), 2},
      {"seed too large", replaced(good, "seed 4321987", "seed 18446744073709551616"), 2},
      {"seed with a sign", replaced(good, "seed 4321987", "seed -1"), 2},
      // The seed's number as the command line's: no leading zeros.
      {"seed with a leading zero", replaced(good, "seed 4321987", "seed 04321987"), 2},
      {"seed of two zeros", replaced(good, "seed 4321987", "seed 00"), 2},
      {"title wait out of range", replaced(good, "title 1.50", "title 100000"), 3},
      {"title wait below zero", replaced(good, "title 1.50", "title -7"), 3},
      {"a step with a sign", replaced(good, "17 left", "+17 left"), 6},
      {"title wait with too many decimals", replaced(good, "title 1.50", "title 1.501"), 3},
      {"title wait just over a day", replaced(good, "title 1.50", "title 86400.01"), 3},
      {"round out of order", replaced(good, "round 2", "round 3"), 10},
      {"a key outside the game's keys", replaced(good, "17 left", "17 W"), 6},
      {"a step out of order", replaced(good, "18 4", "17 4"), 7},
      {"a step repeated", replaced(good, "18 4", "0 4"), 7},
      {"a step of no keys", replaced(good, "18 4 i up", "18"), 7},
      {"a step of too many keys", replaced(good, "18 4 i up", "18 4 i up w s"), 7},
      {"Escape before other keys", replaced(good, "40 a esc", "40 esc a"), 15},
      {"a step of too many keys before Escape", replaced(good, "40 a esc", "40 a i w d esc"), 15},
      {"a step out of range", replaced(good, "0 w", "99999999 w"), 5},
      {"a check too short", replaced(good, "0123abcd", "0123abc"), 5},
      {"a check in capitals", replaced(good, "0123abcd", "0123ABCD"), 5},
      {"a key after the round's end", replaced(good, "end 1582", "end 18"), 8},
      {"a checksum not hex", replaced(good, "9f3a61c07d2e4b15", "9f3a61c07d2e4b1g"), 8},
      {"a played round of no steps", replaced(good, "end 900", "end 0"), 11},
      {"Escape away from the stop", replaced(good, "stop 40", "stop 41"), 16},
      {"Escape with a check", replaced(good, "40 a esc", "40 a esc 00000000"), 15},
      {"a key after Escape", replaced(good, "40 a esc\n", "40 a esc\n41 w 00000000\n"), 16},
      {"more after the end", good + "round 4\n", 17},
      {"cut inside a round", good.substr(0, good.find("end 1582")), 7},
      {"cut inside a line", good.substr(0, good.size() - 3), 16},
      {"a control character",
       replaced(good, "seed",
                "se\x01"
                "d"),
       2},
      {"a byte that is not text",
       replaced(good, "seed",
                "se\xff"
                "d"),
       2},
      {"an overlong line", replaced(good, "round 2", "round 2" + std::string(200, ' ')), 10},
      {"carriage returns", replaced(good, "seed 4321987\n", "seed 4321987\r\n"), 2},
      {"a blank line", replaced(good, "round 2\n", "\nround 2\n"), 10},
      // Only what the writer writes: one space between fields, two decimals in a wait.
      {"a space at the end", replaced(good, "title 1.50", "title 1.50 "), 3},
      {"a space at the start", replaced(good, "round 2", " round 2"), 10},
      {"two spaces between fields", replaced(good, "17 left", "17  left"), 6},
      {"a wait with one decimal", replaced(good, "title 1.50", "title 1.5"), 3},
      {"a wait with no decimals", replaced(good, "report 2.25", "report 2"), 9},
      {"a wait with a bare point", replaced(good, "report 2.25", "report 2."), 9},
      {"a wait with a sign in its decimals", replaced(good, "report 2.25", "report 2.+5"), 9},
      // Every line accounted for: one taken out or two swapped leave a file out of order.
      {"a report deleted", replaced(good, "report 0.00\n", ""), 12},
      {"the first report deleted", replaced(good, "report 2.25\n", ""), 9},
      {"a round's end deleted", replaced(good, "end 1582 9f3a61c07d2e4b15\n", ""), 8},
      {"a round's start deleted", replaced(good, "round 2\n", ""), 10},
      {"a round's end and its report swapped",
       replaced(good, "end 1582 9f3a61c07d2e4b15\nreport 2.25\n",
                "report 2.25\nend 1582 9f3a61c07d2e4b15\n"),
       8},
      {"a round's start and its end swapped",
       replaced(good, "round 2\nend 900 0000000000000001\n", "end 900 0000000000000001\nround 2\n"),
       10},
      {"two keyed lines swapped",
       replaced(good, "17 left ffffffff\n18 4 i up 00000000\n",
                "18 4 i up 00000000\n17 left ffffffff\n"),
       7},
      {"the seed and the title swapped",
       replaced(good, "seed 4321987\ntitle 1.50\n", "title 1.50\nseed 4321987\n"), 2},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto parsed = parseRecording(c.text);
    ASSERT_TRUE(std::holds_alternative<RecordingFault>(parsed));
    const RecordingFault& fault = std::get<RecordingFault>(parsed);
    EXPECT_EQ(fault.line, c.line) << fault.message;
    EXPECT_FALSE(fault.message.empty());
  }
}

// The game's version in the header: three numbers as the format writes them, joined by points;
// anything else is refused on the header's line, naming what it found.
TEST(RecordingFile, TheGameVersionIsReadByItsGrammar) {
  const std::string good = kSampleText;
  struct VersionCase {
    std::string version;
    bool taken;
  };
  const VersionCase cases[] = {
      {"1.0.0", true},
      {"0.9.0", true},
      {"12.345.6789", true},
      {"4294967295.0.0", true},
      {std::string{kGameVersion}, true},
      {"nan.0", false},
      {"-99.0", false},
      {"1.0W0", false},
      {"1.0", false},
      {"1", false},
      {"1.0.0.0", false},
      {"1.0.0.", false},
      {".1.0", false},
      {"1..0", false},
      {"01.0.0", false},
      {"1.00.0", false},
      {"+1.0.0", false},
      {"1.0.0-rc1", false},
      {"4294967296.0.0", false},
      {"1.0.0x", false},
      {"0x1.0.0", false},
      {"1.2.3" + std::string(30, '4'), false},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.version);
    const auto parsed = parseRecording(replaced(good, "game 1.0.0", "game " + c.version));
    if (c.taken) {
      ASSERT_TRUE(std::holds_alternative<Recording>(parsed))
          << std::get<RecordingFault>(parsed).message;
      EXPECT_EQ(std::get<Recording>(parsed).gameVersion, c.version);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<RecordingFault>(parsed));
    const RecordingFault& fault = std::get<RecordingFault>(parsed);
    EXPECT_EQ(fault.line, 1u);
    EXPECT_EQ(fault.message, "the game version \"" + c.version +
                                 "\" is not three numbers joined by points, such as 1.0.0");
  }
}

// Version 3's endings: a round stopped in its arena or its settlement, a session without a seed.
TEST(RecordingFile, VersionThreeEndingsAreReadAsTheFormatSays) {
  const std::string head = "korva-replay 3 game 1.0.0\nseed 5\ntitle 0.50\nround 1\n";
  const std::string arena = head + "stop arena 00000000000000ff\n";
  const std::string settling = head + "7 w 0000abcd\nstop settling 90 00000000000000ff\n";
  for (const std::string& text :
       {arena, settling, std::string{"korva-replay 3 game 1.0.0\ntitle quit\n"}}) {
    const auto parsed = parseRecording(text);
    ASSERT_TRUE(std::holds_alternative<Recording>(parsed))
        << text << std::get<RecordingFault>(parsed).message;
    EXPECT_EQ(recordingText(std::get<Recording>(parsed)), text);
  }
  // What a file of no version says: the versions this game reads.
  const auto notOne = parseRecording("korva replay 1\n");
  ASSERT_TRUE(std::holds_alternative<RecordingFault>(notOne));
  EXPECT_NE(std::get<RecordingFault>(notOne).message.find(
                "\"korva-replay 1 game\", \"korva-replay 2 game\" or \"korva-replay 3 game\""),
            std::string::npos)
      << std::get<RecordingFault>(notOne).message;
  const BadCase cases[] = {
      {"a keyed step before an arena stop", head + "0 w 0000abcd\nstop arena 00000000000000ff\n",
       6},
      {"an arena stop with steps", head + "stop arena 12 00000000000000ff\n", 5},
      {"a settlement of no steps", head + "stop settling 0 00000000000000ff\n", 5},
      {"a key after the settled round's last step",
       head + "95 w 0000abcd\nstop settling 90 00000000000000ff\n", 6},
      {"Escape before a settlement", head + "90 esc\nstop settling 90 00000000000000ff\n", 6},
      {"more after a settlement stop", settling + "report 1.00\n", 7},
      {"no seed for a session that played", "korva-replay 3 game 1.0.0\ntitle 1.00\n", 2},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto parsed = parseRecording(c.text);
    ASSERT_TRUE(std::holds_alternative<RecordingFault>(parsed));
    EXPECT_EQ(std::get<RecordingFault>(parsed).line, c.line)
        << std::get<RecordingFault>(parsed).message;
  }
}

// The format's page works an example of the state checksum byte by byte; the game's checksum
// of that state must be the page's, and the page's bytes must hash to it.
TEST(RecordingFormatPage, TheWorkedChecksumIsTheGamesOwn) {
  std::ifstream page(KORVA_FORMAT_PAGE);
  ASSERT_TRUE(page) << KORVA_FORMAT_PAGE;
  std::vector<std::uint8_t> bytes;
  std::optional<std::uint64_t> documented;
  bool inExample = false;
  int fence = 0;
  for (std::string line; std::getline(page, line);) {
    if (line.starts_with("### A worked example")) inExample = true;
    if (!inExample) continue;
    if (line.starts_with("```")) {
      ++fence;
      continue;
    }
    if (fence == 1) {
      for (std::size_t at = 0; at + 2 <= line.size(); at += 3) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(at, 2), nullptr, 16)));
      }
    }
    if (fence == 3 && line.starts_with("checksum ")) {
      documented = std::stoull(line.substr(9), nullptr, 16);
      break;
    }
  }
  ASSERT_TRUE(documented.has_value()) << "no worked example found";
  EXPECT_EQ(bytes.size(), 292u);

  PlayState state;  // no picture yet, and the palette it starts with
  RoundState& round = state.round;
  round.riders[1] = {10, 10, Heading::Down, 0, false};
  round.riders[2] = {310, 10, Heading::Right, 0, true};
  round.riders[3] = {310, 310, Heading::Up, 0, true};
  round.riders[4] = {10, 310, Heading::Left, 1, true};
  round.eliminatedCount = 1;
  GameSession& session = state.session;
  session.score[1] = 120;
  session.score[2] = 95;
  session.score[3] = 100;
  session.score[4] = 40;
  session.wins[2] = 1;
  session.deathTally.at(4, 5) = 1;
  state.generator = RandomGenerator::withState({1, 2, 3, 4});

  Fnv1a64 hash;
  hash.add(bytes);
  EXPECT_EQ(checksumText(hash.value()), checksumText(*documented)) << "the page's bytes";
  EXPECT_EQ(checksumText(state.checksum()), checksumText(*documented))
      << "the game's checksum of the page's state";
}

TEST(RecordingFile, AFileTooLargeIsRefusedBeforeItIsRead) {
  const auto parsed = parseRecording(std::string(kLargestRecordingFile + 1, 'x'));
  ASSERT_TRUE(std::holds_alternative<RecordingFault>(parsed));
  EXPECT_EQ(std::get<RecordingFault>(parsed).line, 0u);
}

// The file on disk: one line with the file's name and where it went wrong; never a wait on a
// name that is not a regular file.
TEST(RecordingFile, FilesOnDiskAreNamedInTheirFaults) {
  const ScratchFolder scratch{"recordings"};
  const std::filesystem::path& folder = scratch.path();
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(folder / name, std::ios::binary) << text;
    return folder / name;
  };
  const auto good = write("good.korva", kSampleText);
  const auto bad = write("bad.korva", replaced(kSampleText, "17 left", "17 jump"));
  const auto empty = write("empty.korva", "");
  std::filesystem::create_directories(folder / "folder.korva");
  const auto fifo = folder / "fifo.korva";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::resize_file(write("huge.korva", ""), kLargestRecordingFile + 1);

  const auto read = readRecordingFile(good);
  ASSERT_TRUE(std::holds_alternative<Recording>(read)) << std::get<std::string>(read);
  EXPECT_EQ(std::get<Recording>(read), sample());

  const auto named = [](const std::filesystem::path& path) { return quotedName(path.string()); };
  const auto newline = write("new\nline.korva", "");
  const std::pair<std::filesystem::path, std::string> faults[] = {
      {bad, named(bad) + ":6: "},
      {empty, named(empty) + ": the file is empty"},
      {folder / "missing.korva", named(folder / "missing.korva") + ": cannot be opened"},
      {folder / "folder.korva", named(folder / "folder.korva") + ": not a regular file"},
      {fifo, named(fifo) + ": not a regular file"},
      {folder / "huge.korva", named(folder / "huge.korva") + ": too large"},
      {newline, "\"" + folder.string() + "/new\\nline.korva\": the file is empty"},
  };
  for (const auto& [path, start] : faults) {
    const auto result = readRecordingFile(path);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << path;
    const std::string& message = std::get<std::string>(result);
    EXPECT_EQ(message.substr(0, start.size()), start) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace korva
