// The command line: the game's own options, and the table-driven parser they use, with a table
// of its own for what later options will need (values, files).
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/option_parser.h"

namespace korva {
namespace {

using Arguments = std::vector<std::string_view>;

// Checks how arguments become settings or a refusal, first through parseCommandLine() with the
// game's own options, then through the parser template with a small table defined here. Both
// return a variant that holds either the settings or a UsageError, so a test first asserts which
// it is and then reads it. Each table row runs as one test; a row with no expected value is a
// refusal and gives a piece of its message. The plain tests cover the usage texts and the host's
// certificate and key.
struct GameCase {
  std::string_view name;
  Arguments arguments;
  std::optional<CommandLine> expected;  // nothing: refused
  std::string_view reason = {};         // part of the refusal's message
};

// The test library finds this function through the type's namespace, so it has to stay beside
// GameCase. It shows a failing row as its name and arguments instead of raw bytes.
void PrintTo(const GameCase& c, std::ostream* out) {
  *out << c.name << ":";
  for (const auto& argument : c.arguments) *out << ' ' << argument;
}

bool operator==(const CommandLine& a, const CommandLine& b) {
  return a.help == b.help && a.version == b.version && a.checkData == b.checkData &&
         a.fullScreen == b.fullScreen && a.shareFile == b.shareFile &&
         a.pageAddress == b.pageAddress && a.recordFile == b.recordFile &&
         a.replayFile == b.replayFile && a.headless == b.headless && a.rounds == b.rounds &&
         a.seed == b.seed && a.host == b.host && a.port == b.port &&
         a.joinAddress == b.joinAddress && a.joinPort == b.joinPort && a.code == b.code &&
         a.randomKeys == b.randomKeys && a.machines == b.machines &&
         a.tlsCertificate == b.tlsCertificate && a.tlsKey == b.tlsKey && a.syncTest == b.syncTest &&
         a.watch == b.watch && a.watchDelay == b.watchDelay && a.chooseKeys == b.chooseKeys &&
         a.volume == b.volume && a.keepReplay == b.keepReplay;
}

template <typename Value>
std::string shown(const std::optional<Value>& value) {
  if (!value) return "none";
  if constexpr (std::is_same_v<Value, std::string>) {
    return *value;
  } else {
    return std::to_string(*value);
  }
}

// The parts the table compares, for a failure to show.
std::string described(const CommandLine& line) {
  return std::string{"help "} + (line.help ? "on" : "off") + ", version " +
         (line.version ? "on" : "off") + ", check-data " + (line.checkData ? "on" : "off") +
         ", full screen " + (line.fullScreen ? "on" : "off") + ", share " +
         line.shareFile.value_or("none") + ", page " + line.pageAddress.value_or("none") +
         ", record " + shown(line.recordFile) + ", replay " + shown(line.replayFile) +
         ", headless " + (line.headless ? "on" : "off") + ", rounds " + shown(line.rounds) +
         ", seed " + shown(line.seed) + ", host " + (line.host ? "on" : "off") + ", port " +
         shown(line.port) + ", join " + shown(line.joinAddress) + ":" +
         std::to_string(line.joinPort) + ", code " + shown(line.code) + ", random keys " +
         shown(line.randomKeys) + ", machines " + shown(line.machines) + ", certificate " +
         shown(line.tlsCertificate) + ", key " + shown(line.tlsKey) + ", sync test " +
         shown(line.syncTest) + ", watch " + (line.watch ? "on" : "off") + ", watch delay " +
         shown(line.watchDelay) + ", keys " + (line.chooseKeys ? "on" : "off") + ", volume " +
         shown(line.volume) + ", keep replay " + (line.keepReplay ? "on" : "off");
}

class GameCommandLine : public testing::TestWithParam<GameCase> {};

TEST_P(GameCommandLine, ReadsTheOptionsAndRefusesEverythingElse) {
  const GameCase& c = GetParam();
  const auto parsed = parseCommandLine(c.arguments);
  if (c.expected) {
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed))
        << std::get<UsageError>(parsed).message;
    EXPECT_TRUE(std::get<CommandLine>(parsed) == *c.expected)
        << "read as " << described(std::get<CommandLine>(parsed)) << "; expected "
        << described(*c.expected);
  } else {
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
    EXPECT_NE(std::get<UsageError>(parsed).message.find(c.reason), std::string::npos)
        << std::get<UsageError>(parsed).message;
    // A directory's password is never repeated.
    EXPECT_EQ(std::get<UsageError>(parsed).message.find("hunter2"), std::string::npos)
        << std::get<UsageError>(parsed).message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, GameCommandLine,
    testing::Values(
        GameCase{"None", {}, CommandLine{}},
        GameCase{"Help", {"--help"}, CommandLine{.help = true}},
        GameCase{"Version", {"--version"}, CommandLine{.version = true}},
        GameCase{"CheckData", {"--check-data"}, CommandLine{.checkData = true}},
        GameCase{"Window", {"--window"}, CommandLine{.fullScreen = false}},
        GameCase{"Several",
                 {"--window", "--check-data"},
                 CommandLine{.checkData = true, .fullScreen = false}},
        GameCase{"Repeated",
                 {"--window", "--check-data", "--window"},
                 std::nullopt,
                 "option '--window' is given twice"},
        GameCase{"RepeatedWithValues",
                 {"--record", "a.korva", "--record=b.korva"},
                 std::nullopt,
                 "option '--record' is given twice"},
        GameCase{"RepeatedAlike",
                 {"--seed", "1", "--seed", "1"},
                 std::nullopt,
                 "option '--seed' is given twice"},
        GameCase{"Unknown", {"--fly"}, std::nullopt, "unknown option '--fly'"},
        GameCase{"ShortForm", {"-h"}, std::nullopt, "unknown option '-h'"},
        GameCase{"SingleDash", {"-"}, std::nullopt, "unknown option '-'"},
        GameCase{"DoubleDashAlone", {"--"}, std::nullopt, "unknown option '--'"},
        GameCase{"AFileName", {"scores.txt"}, std::nullopt, "unexpected argument 'scores.txt'"},
        GameCase{"AfterAGoodOne", {"--window", "x"}, std::nullopt, "unexpected argument 'x'"},
        GameCase{"ValueOnAFlag", {"--window=no"}, std::nullopt, "'--window' takes no value"},
        GameCase{"EmptyValueOnAFlag", {"--help="}, std::nullopt, "'--help' takes no value"},
        GameCase{"CaseMatters", {"--Window"}, std::nullopt, "unknown option '--Window'"},
        GameCase{"PrefixIsNotEnough", {"--win"}, std::nullopt, "unknown option '--win'"},
        GameCase{"EmptyArgument", {""}, std::nullopt, "unexpected argument ''"},
        GameCase{"Record", {"--record", "s.korva"}, CommandLine{.recordFile = "s.korva"}},
        GameCase{"RecordWithAChosenSeed",
                 {"--seed=18446744073709551615", "--record=s.korva"},
                 CommandLine{.recordFile = "s.korva", .seed = UINT64_MAX}},
        GameCase{"ReplayInAWindow",
                 {"--window", "--replay", "s.korva"},
                 CommandLine{.fullScreen = false, .replayFile = "s.korva"}},
        GameCase{"ReplayHeadless",
                 {"--replay", "s.korva", "--headless"},
                 CommandLine{.replayFile = "s.korva", .headless = true}},
        GameCase{"HeadlessRounds",
                 {"--headless", "--rounds", "1000", "--seed", "0", "--record", "r.korva"},
                 CommandLine{.recordFile = "r.korva", .headless = true, .rounds = 1000, .seed = 0}},
        GameCase{"RecordNeedsAFile", {"--record"}, std::nullopt, "'--record' needs FILE"},
        GameCase{
            "AnOptionIsNoFile", {"--record", "--window"}, std::nullopt, "'--record' needs FILE"},
        GameCase{"RoundsNotANumber", {"--headless", "--rounds", "ten"}, std::nullopt, "N must be"},
        GameCase{"RoundsZero", {"--headless", "--rounds=0"}, std::nullopt, "N must be"},
        GameCase{"RoundsTooMany", {"--headless", "--rounds=100000001"}, std::nullopt, "N must be"},
        GameCase{"SeedNegative", {"--seed=-1"}, std::nullopt, "S must be"},
        GameCase{"SeedTooLarge", {"--seed=18446744073709551616"}, std::nullopt, "S must be"},
        // One grammar with the recording, which writes the seed 7 as "7" and refuses "07".
        GameCase{"SeedZero", {"--seed", "0"}, CommandLine{.seed = 0}},
        GameCase{"SeedWithLeadingZeros",
                 {"--seed", "007"},
                 std::nullopt,
                 "S must be a whole number from 0 to 18446744073709551615, written without leading "
                 "zeros: 7"},
        GameCase{"SeedOfZeros",
                 {"--seed", "00"},
                 std::nullopt,
                 "S must be a whole number from 0 to 18446744073709551615, written without leading "
                 "zeros: 0"},
        GameCase{"SeedWithASign", {"--seed", "+7"}, std::nullopt, "S must be"},
        GameCase{"RoundsWithALeadingZero",
                 {"--headless", "--rounds", "010"},
                 std::nullopt,
                 "N must be a whole number from 1 to 100000000, written without leading zeros: 10"},
        GameCase{"PortWithALeadingZero",
                 {"--host", "--port", "080"},
                 std::nullopt,
                 "written without leading zeros: 80"},
        GameCase{"JoinPortWithALeadingZero",
                 {"--join", "h:0443", "--code", "0000000000"},
                 std::nullopt,
                 "PORT must be a whole number from 1 to 65535, written without leading zeros: 443"},
        GameCase{"MachinesWithALeadingZero",
                 {"--headless", "--host", "--machines", "03"},
                 std::nullopt,
                 "written without leading zeros: 3"},
        GameCase{"RandomKeysWithALeadingZero",
                 {"--host", "--random-keys", "01"},
                 std::nullopt,
                 "SEED must be a whole number from 0 to 18446744073709551615, written without "
                 "leading zeros: 1"},
        GameCase{"Keys", {"--keys"}, CommandLine{.chooseKeys = true}},
        GameCase{"KeysInAWindow",
                 {"--keys", "--window"},
                 CommandLine{.fullScreen = false, .chooseKeys = true}},
        GameCase{"KeysWhilePlaying",
                 {"--keys", "--record", "a.korva"},
                 std::nullopt,
                 "--keys only chooses the keys: --window alone goes with it"},
        GameCase{"KeysHeadless",
                 {"--headless", "--rounds", "3", "--keys"},
                 std::nullopt,
                 "--keys only chooses the keys: --window alone goes with it"},
        GameCase{"KeysWithAVolume",
                 {"--keys", "--volume", "3"},
                 std::nullopt,
                 "--keys only chooses the keys: --window alone goes with it"},
        GameCase{"KeysWithAShare",
                 {"--keys", "--share", "a.korva"},
                 std::nullopt,
                 "--keys only chooses the keys: --window alone goes with it"},
        GameCase{"VolumeWithAShare",
                 {"--share", "a.korva", "--volume", "30"},
                 std::nullopt,
                 "--share plays no sound: --volume cannot go with it"},
        GameCase{"Volume", {"--volume", "40"}, CommandLine{.volume = 40}},
        GameCase{"VolumeSilent", {"--volume=0"}, CommandLine{.volume = 0}},
        GameCase{"VolumeOnAReplay",
                 {"--replay", "a", "--volume", "100"},
                 CommandLine{.replayFile = "a", .volume = 100}},
        GameCase{
            "VolumeOnAHost", {"--host", "--volume", "7"}, CommandLine{.host = true, .volume = 7}},
        GameCase{"VolumeTooLoud",
                 {"--volume", "101"},
                 std::nullopt,
                 "N must be a whole number from 0 to 100"},
        GameCase{"VolumeWithALeadingZero",
                 {"--volume", "050"},
                 std::nullopt,
                 "N must be a whole number from 0 to 100, written without leading zeros: 50"},
        GameCase{"VolumeAsAFraction", {"--volume", "0.5"}, std::nullopt, "N must be"},
        GameCase{"VolumeHeadless",
                 {"--headless", "--rounds", "1", "--volume", "5"},
                 std::nullopt,
                 "--headless plays no sound: --volume cannot go with it"},
        GameCase{"VolumeCheckingData",
                 {"--check-data", "--volume", "5"},
                 std::nullopt,
                 "--check-data plays no sound: --volume cannot go with it"},
        GameCase{"WindowWithHeadless",
                 {"--window", "--headless", "--rounds", "1"},
                 std::nullopt,
                 "--headless runs with no window: --window cannot go with it"},
        GameCase{"WindowWithAHeadlessReplay",
                 {"--replay", "a", "--headless", "--window"},
                 std::nullopt,
                 "--headless runs with no window: --window cannot go with it"},

        GameCase{"HeadlessAlone", {"--headless"}, std::nullopt, "--headless needs"},
        GameCase{"RoundsInAWindow", {"--rounds", "3"}, std::nullopt, "--rounds is for"},
        GameCase{"ReplayAndRecord",
                 {"--replay", "a", "--record", "b"},
                 std::nullopt,
                 "cannot be used together"},
        GameCase{"ReplayWithASeed",
                 {"--replay", "a", "--seed", "3"},
                 std::nullopt,
                 "takes its rounds and seed from its file"},
        GameCase{"Host", {"--host"}, CommandLine{.host = true}},
        GameCase{"HeadlessHostOnAnyPort",
                 {"--headless", "--host", "--port", "0", "--rounds", "20", "--machines", "4",
                  "--random-keys", "9"},
                 CommandLine{.headless = true,
                             .rounds = 20,
                             .host = true,
                             .port = 0,
                             .randomKeys = 9,
                             .machines = 4}},
        GameCase{"JoinOnTheUsualPort",
                 {"--join", "example.org", "--code", "00000-00010"},
                 CommandLine{.joinAddress = "example.org", .code = 32}},
        GameCase{"JoinWithAPortAndACodeAsTyped",
                 {"--join=192.0.2.7:4000", "--code=oooooooo1l"},
                 CommandLine{.joinAddress = "192.0.2.7", .joinPort = 4000, .code = 33}},
        GameCase{"JoinWithoutACode", {"--join", "h"}, std::nullopt, "--join needs the host's"},
        GameCase{"CodeTooShort", {"--join", "h", "--code", "0000-0000"}, std::nullopt, "CODE must"},
        GameCase{"CodeWithAU", {"--join", "h", "--code", "00000-0000U"}, std::nullopt, "CODE must"},
        GameCase{
            "JoinPortZero", {"--join", "h:0", "--code", "0000000000"}, std::nullopt, "PORT must"},
        GameCase{"JoinEmptyHost",
                 {"--join", ":25800", "--code", "0000000000"},
                 std::nullopt,
                 "HOST must"},
        GameCase{"JoinIPv6",
                 {"--join", "::1", "--code", "0000000000"},
                 std::nullopt,
                 "network play speaks IPv4 only; use a name or an IPv4 address"},
        GameCase{"JoinIPv6WithAPort",
                 {"--join", "[::1]:25800", "--code", "0000000000"},
                 std::nullopt,
                 "network play speaks IPv4 only; use a name or an IPv4 address"},
        GameCase{"PortTooLarge", {"--host", "--port", "65536"}, std::nullopt, "P must"},
        GameCase{"PortWhenJoining",
                 {"--join", "h:1", "--port", "2", "--code", "0000000000"},
                 std::nullopt,
                 "--port is for --host"},
        GameCase{"HostAndJoin",
                 {"--host", "--join", "h", "--code", "0000000000"},
                 std::nullopt,
                 "either hosts or joins"},
        GameCase{"JoinerWithRounds",
                 {"--headless", "--join", "h", "--code", "0000000000", "--rounds", "2"},
                 std::nullopt,
                 "plays the host's seed and rounds"},
        GameCase{"HostRoundsPastASessionsMost",
                 {"--headless", "--host", "--rounds", "1000001"},
                 std::nullopt,
                 "at most 1000000 rounds"},
        GameCase{"RandomKeysAlone", {"--random-keys", "1"}, std::nullopt, "is for network play"},
        GameCase{"RandomKeysInHeadlessRounds",
                 {"--headless", "--rounds", "5", "--random-keys", "3"},
                 CommandLine{.headless = true, .rounds = 5, .randomKeys = 3}},
        GameCase{"RandomKeysInAReplay",
                 {"--replay", "a", "--headless", "--random-keys", "3"},
                 std::nullopt,
                 "is for network play and --headless --rounds"},
        GameCase{"SyncTest",
                 {"--sync-test", "80", "--headless", "--rounds", "3", "--random-keys", "1"},
                 CommandLine{.headless = true, .rounds = 3, .randomKeys = 1, .syncTest = 80}},
        GameCase{"SyncTestZero",
                 {"--sync-test", "0", "--headless", "--rounds", "3"},
                 std::nullopt,
                 "N must be a whole number from 1 to 80"},
        GameCase{"SyncTestInAWindow",
                 {"--sync-test", "4"},
                 std::nullopt,
                 "--sync-test needs --headless and --rounds N"},
        GameCase{"SyncTestOfAReplay",
                 {"--sync-test", "4", "--replay", "a", "--headless"},
                 std::nullopt,
                 "--sync-test needs --headless and --rounds N"},
        GameCase{"SyncTestOverTheNetwork",
                 {"--sync-test", "4", "--host", "--headless", "--rounds", "3"},
                 std::nullopt,
                 "--sync-test needs --headless and --rounds N"},
        GameCase{"SyncTestRecorded",
                 {"--sync-test", "4", "--headless", "--rounds", "3", "--record", "s.korva"},
                 std::nullopt,
                 "keeps no recording"},
        GameCase{"MachinesInAWindow",
                 {"--host", "--machines", "3"},
                 std::nullopt,
                 "--machines is for --host --headless"},
        GameCase{"Share", {"--share", "a.korva"}, CommandLine{.shareFile = "a.korva"}},
        GameCase{
            "ShareToAPage",
            {"--share", "a.korva", "--page", "https://example.org/korva/?x=1"},
            CommandLine{.shareFile = "a.korva", .pageAddress = "https://example.org/korva/?x=1"}},
        GameCase{"ShareToAPlainPage",
                 {"--page=http://192.0.2.7:8000", "--share=a.korva"},
                 CommandLine{.shareFile = "a.korva", .pageAddress = "http://192.0.2.7:8000"}},
        GameCase{"PageWithoutShare",
                 {"--page", "https://example.org/"},
                 std::nullopt,
                 "--page is for --share"},
        GameCase{"PageOfAnotherScheme",
                 {"--share", "a.korva", "--page", "ftp://example.org/"},
                 std::nullopt,
                 "URL must be"},
        GameCase{"PageWithAFragment",
                 {"--share", "a.korva", "--page", "https://example.org/#play"},
                 std::nullopt,
                 "URL must be"},
        GameCase{"PageWithNoHost",
                 {"--share", "a.korva", "--page", "https:///korva"},
                 std::nullopt,
                 "URL must be"},
        GameCase{"PageWithASpace",
                 {"--share", "a.korva", "--page", "https://example.org/my page"},
                 std::nullopt,
                 "URL must be"},
        GameCase{"ShareAndReplay",
                 {"--share", "a.korva", "--replay", "a.korva"},
                 std::nullopt,
                 "--share only prints"},
        GameCase{"ShareHeadless",
                 {"--share", "a.korva", "--headless"},
                 std::nullopt,
                 "--share only prints"},
        GameCase{
            "ShareWhenHosting", {"--share", "a.korva", "--host"}, std::nullopt, "--share only"},
        GameCase{"TlsCertificateAlone",
                 {"--host", "--tls-cert", "host.pem"},
                 std::nullopt,
                 "--tls-cert and --tls-key go together: give both or neither"},
        GameCase{"TlsKeyAlone",
                 {"--host", "--tls-key", "host.key"},
                 std::nullopt,
                 "--tls-cert and --tls-key go together: give both or neither"},
        GameCase{"TlsWhenJoining",
                 {"--join", "h", "--code", "0000000000", "--tls-cert", "a", "--tls-key", "b"},
                 std::nullopt,
                 "--tls-cert and --tls-key are for --host"},
        GameCase{"HostNameWhenJoining",
                 {"--join", "h", "--code", "0000000000", "--host-name", "korva.example"},
                 std::nullopt,
                 "--host-name is for --host"},
        GameCase{"HostNameWithAPort",
                 {"--host", "--host-name", "korva.example:443"},
                 std::nullopt,
                 "NAME must be a machine's name or IPv4 address, without a port"},
        GameCase{"HostNameWithAScheme",
                 {"--host", "--host-name", "https://korva.example"},
                 std::nullopt,
                 "NAME must"},
        GameCase{"HostNameEmptyLabel",
                 {"--host", "--host-name", "korva..example"},
                 std::nullopt,
                 "NAME must"},
        GameCase{"HostNameHyphenEnd",
                 {"--host", "--host-name", "korva-.example"},
                 std::nullopt,
                 "NAME must"},
        GameCase{"HostNameEmpty", {"--host", "--host-name", ""}, std::nullopt, "needs NAME"},
        GameCase{
            "ReplayOverTheNetwork", {"--replay", "a", "--host"}, std::nullopt, "watched alone"},
        GameCase{
            "ServeAndHost", {"--serve", "--host"}, std::nullopt, "either serves, hosts or joins"},
        GameCase{
            "ServeOnASeed", {"--serve", "--seed", "3"}, std::nullopt, "each on a seed of its own"},
        GameCase{"ServeRecordingOneFile",
                 {"--serve", "--record", "a.korva"},
                 std::nullopt,
                 "(--recordings DIR)"},
        GameCase{"MaxSessionsWithoutServe",
                 {"--host", "--max-sessions", "3"},
                 std::nullopt,
                 "are for --serve"},
        GameCase{"MaxSessionsZero",
                 {"--serve", "--max-sessions", "0"},
                 std::nullopt,
                 "N must be a whole number from 1 to 1000"},
        GameCase{"MaxMachinesPastItsMost",
                 {"--serve", "--max-machines", "1001"},
                 std::nullopt,
                 "N must be a whole number from 1 to 1000"},
        GameCase{"PublicUrlWithAPath",
                 {"--serve", "--public-url", "https://korva.example.org/play"},
                 std::nullopt,
                 "URL must be http:// or https://"},
        GameCase{"DirectoryWithoutServe",
                 {"--host", "--directory", "redis://127.0.0.1:6379"},
                 std::nullopt,
                 "--directory and --region are for --serve"},
        GameCase{"DirectoryOfAnotherScheme",
                 {"--serve", "--directory", "http://:hunter2@127.0.0.1:6379"},
                 std::nullopt,
                 "does not begin with redis://"},
        GameCase{"DirectoryWithoutAHost",
                 {"--serve", "--directory", "redis://:hunter2@"},
                 std::nullopt,
                 "the directory's address has no host"},
        GameCase{"RegionWithASlash",
                 {"--serve", "--region", "eu/west"},
                 std::nullopt,
                 "NAME must be 1 to 32 letters"},
        GameCase{"RegionTooLong",
                 {"--serve", "--region", "a-region-name-longer-than-any-one"},
                 std::nullopt,
                 "NAME must be 1 to 32 letters"},
        GameCase{"HealthOfAServerItRuns",
                 {"--health", "--serve"},
                 std::nullopt,
                 "--health asks a running server"},
        GameCase{"HealthWithARegion",
                 {"--health", "--region", "north"},
                 std::nullopt,
                 "--health asks a running server"},
        GameCase{"PublicUrlWithoutItsScheme",
                 {"--serve", "--public-url", "korva.example.org"},
                 std::nullopt,
                 "URL must be http:// or https://"},
        GameCase{"NewWithoutAServer", {"--new"}, std::nullopt, "--new and --quick are for --join"},
        GameCase{"NewAndQuick",
                 {"--join", "h", "--new", "--quick"},
                 std::nullopt,
                 "a new session or quick play"},
        GameCase{"QuickWithACode",
                 {"--join", "h", "--quick", "--code", "0000000000"},
                 std::nullopt,
                 "--code joins a session it names"},
        GameCase{"Watch",
                 {"--watch", "h:4000", "--code", "0000000000"},
                 CommandLine{.watch = true, .joinAddress = "h", .joinPort = 4000, .code = 0}},
        GameCase{"WatchHeadless",
                 {"--headless", "--watch", "h", "--code", "0000000000"},
                 CommandLine{.headless = true, .watch = true, .joinAddress = "h", .code = 0}},
        GameCase{"HostWithAWatchDelay",
                 {"--host", "--watch-delay", "30"},
                 CommandLine{.host = true, .watchDelay = 30}},
        GameCase{"WatchWithoutACode", {"--watch", "h"}, std::nullopt, "--watch needs the host's"},
        GameCase{"JoinAndWatch",
                 {"--join", "h", "--watch", "h", "--code", "0000000000"},
                 std::nullopt,
                 "joins or watches one session"},
        GameCase{"HostAndWatch",
                 {"--host", "--watch", "h", "--code", "0000000000"},
                 std::nullopt,
                 "either hosts or watches"},
        GameCase{"WatcherWithRandomKeys",
                 {"--watch", "h", "--code", "0000000000", "--random-keys", "3"},
                 std::nullopt,
                 "steer nothing"},
        GameCase{"HostKeepingItsReplay",
                 {"--headless", "--host", "--keep-replay"},
                 CommandLine{.headless = true, .host = true, .keepReplay = true}},
        GameCase{"KeepingAReplayWhenJoining",
                 {"--join", "h", "--code", "0000000000", "--keep-replay"},
                 std::nullopt,
                 "--keep-replay is for --host"},
        GameCase{"KeepingAReplayAlone", {"--keep-replay"}, std::nullopt, "--keep-replay is for"},
        GameCase{"WatchDelayWhenJoining",
                 {"--join", "h", "--code", "0000000000", "--watch-delay", "5"},
                 std::nullopt,
                 "--watch-delay is for --host"},
        GameCase{"WatchDelayPastAnHour",
                 {"--host", "--watch-delay", "3601"},
                 std::nullopt,
                 "SECONDS must be a whole number from 0 to 3600"},
        GameCase{"WatchDelayOfAFraction",
                 {"--host", "--watch-delay", "0.5"},
                 std::nullopt,
                 "SECONDS must"}),
    [](const testing::TestParamInfo<GameCase>& param) { return std::string{param.param.name}; });

// A mistyped option is echoed in the refusal; one of thousands of characters is cut, whole
// UTF-8 characters kept, so the refusal stays one readable line.
TEST(GameCommandLine, ALongArgumentIsCutInTheRefusal) {
  struct LongCase {
    std::string argument;
    std::string expected;
  };
  const std::vector<LongCase> cases{
      {"--" + std::string(62, 'x'), "unknown option '--" + std::string(62, 'x') + "'"},
      {"--" + std::string(9998, 'x'),
       "unknown option '--" + std::string(62, 'x') + "...' (10000 characters)"},
      {"--" + std::string(9998, 'x') + "=value",
       "unknown option '--" + std::string(62, 'x') + "...' (10000 characters)"},
      {std::string(10000, 'y'),
       "unexpected argument '" + std::string(64, 'y') + "...' (10000 characters)"},
      // "é" is two bytes, the second of which would be the 65th: the cut goes before it.
      {"--" + std::string(61, 'x') + "\xc3\xa9" + std::string(100, 'x'),
       "unknown option '--" + std::string(61, 'x') + "...' (164 characters)"},
  };
  for (const LongCase& c : cases) {
    const Arguments arguments{c.argument};
    const auto parsed = parseCommandLine(arguments);
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.argument.size();
    EXPECT_EQ(std::get<UsageError>(parsed).message, c.expected);
  }
}

// A plain TEST can use this suite name too, as the rows above run under Arguments/GameCommandLine.
// The key is given before the certificate, to show that the order does not matter and that each
// value goes to its own field.
TEST(GameCommandLine, AHostTakesItsCertificateAndKey) {
  const auto parsed =
      parseCommandLine(Arguments{"--host", "--tls-key", "host.key", "--tls-cert", "host.pem"});
  ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<UsageError>(parsed).message;
  const auto& line = std::get<CommandLine>(parsed);
  EXPECT_EQ(line.tlsCertificate, "host.pem");
  EXPECT_EQ(line.tlsKey, "host.key");
}

TEST(GameCommandLine, AServerTakesItsLimitsFolderAndLink) {
  const auto parsed = parseCommandLine(Arguments{"--serve", "--port", "0", "--max-sessions", "250",
                                                 "--max-new-sessions", "5", "--max-machines", "8",
                                                 "--recordings", "/var/lib/korva-server",
                                                 "--public-url", "https://korva.example.org:8443"});
  ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<UsageError>(parsed).message;
  const auto& line = std::get<CommandLine>(parsed);
  EXPECT_TRUE(line.serve);
  EXPECT_EQ(line.port, 0);
  EXPECT_EQ(line.maxSessions, 250);
  EXPECT_EQ(line.maxNewSessions, 5);
  EXPECT_EQ(line.maxMachines, 8);
  EXPECT_EQ(line.recordings, "/var/lib/korva-server");
  EXPECT_EQ(line.publicUrl, "https://korva.example.org:8443");
}

TEST(GameCommandLine, AServerOfAFleetTakesItsDirectoryAndRegion) {
  const auto parsed = parseCommandLine(Arguments{
      "--serve", "--directory", "redis://:s3cret@10.0.0.5:6380", "--region", "eu west-2"});
  ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<UsageError>(parsed).message;
  const auto& line = std::get<CommandLine>(parsed);
  EXPECT_EQ(line.directory, "redis://:s3cret@10.0.0.5:6380");
  EXPECT_EQ(line.region, "eu west-2");
  const auto health = parseCommandLine(Arguments{"--health", "--port", "25801"});
  ASSERT_TRUE(std::holds_alternative<CommandLine>(health)) << std::get<UsageError>(health).message;
  EXPECT_TRUE(std::get<CommandLine>(health).health);
  EXPECT_EQ(std::get<CommandLine>(health).port, 25801);
}

TEST(GameCommandLine, AMachineAsksAServerForANewSessionOrQuickPlay) {
  for (const bool quick : {false, true}) {
    const auto parsed = parseCommandLine(
        Arguments{"--headless", "--join", "korva.example.org", quick ? "--quick" : "--new"});
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed))
        << std::get<UsageError>(parsed).message;
    const auto& line = std::get<CommandLine>(parsed);
    EXPECT_EQ(line.joinAddress, "korva.example.org");
    EXPECT_EQ(line.quickPlay, quick);
    EXPECT_EQ(line.newSession, !quick);
    EXPECT_FALSE(line.code);
  }
}

TEST(GameCommandLine, AHostTakesTheNameItIsReachedBy) {
  struct Case {
    std::string_view given;
    std::string_view name;
  };
  for (const Case c : {Case{"korva.example.org", "korva.example.org"},
                       Case{"Play-1.Example.ORG", "play-1.example.org"},
                       Case{"192.0.2.7", "192.0.2.7"}, Case{"localhost", "localhost"}}) {
    const auto parsed = parseCommandLine(Arguments{"--host", "--host-name", c.given});
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed))
        << std::get<UsageError>(parsed).message;
    EXPECT_EQ(std::get<CommandLine>(parsed).hostName, std::string{c.name});
  }
}

TEST(GameCommandLine, AWatcherNamesItsHostAndAHostItsWatchDelay) {
  const auto watching =
      parseCommandLine(Arguments{"--watch", "192.0.2.7:4000", "--code", "00000-00010"});
  ASSERT_TRUE(std::holds_alternative<CommandLine>(watching))
      << std::get<UsageError>(watching).message;
  const auto& watcher = std::get<CommandLine>(watching);
  EXPECT_TRUE(watcher.watch);
  EXPECT_EQ(watcher.joinAddress, "192.0.2.7");
  EXPECT_EQ(watcher.joinPort, 4000);
  EXPECT_EQ(watcher.code, 32u);
  for (const auto& [text, seconds] :
       {std::pair{"0", 0L}, std::pair{"30", 30L}, std::pair{"3600", 3600L}}) {
    const auto hosting = parseCommandLine(Arguments{"--host", "--watch-delay", text});
    ASSERT_TRUE(std::holds_alternative<CommandLine>(hosting)) << text;
    EXPECT_EQ(std::get<CommandLine>(hosting).watchDelay, seconds);
    EXPECT_FALSE(std::get<CommandLine>(hosting).watch);
  }
}

TEST(GameCommandLine, UsageNamesEveryOption) {
  // Walks the option table itself, so a new option is checked without a change here.
  for (const auto& row : gameOptions()) {
    EXPECT_NE(fullUsage().find(row.name), std::string::npos) << row.name;
    EXPECT_NE(shortUsage().find(row.name), std::string::npos) << row.name;
  }
  EXPECT_NE(shortUsage().find("--help"), std::string::npos);
  // rfind() with position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(versionText().rfind("korva ", 0), 0u);
}

// The parser with options that take values, as recording and network play will.
struct Settings {
  std::string file;
  // Stays 0 when --rounds is not given, which is what rows without it expect.
  int rounds = 0;
  bool headless = false;
};

// Each row holds the option, the name of its value, the help text and the handler. An empty value
// name, as for --headless, marks an option that takes none. A handler stores the value and returns
// std::nullopt, or returns a message that the parser reports after the option's name, as in
// '--rounds': not a number of rounds: 'many'.
const std::array<OptionRow<Settings>, 3> kValueTable{
    OptionRow<Settings>{"--record", "FILE", "write the run to FILE",
                        [](Settings& s, std::string_view value) -> std::optional<std::string> {
                          // Copies the characters, as the view points into the caller's arguments.
                          s.file = value;
                          return std::nullopt;
                        }},
    OptionRow<Settings>{"--rounds", "N", "play N rounds",
                        [](Settings& s, std::string_view value) -> std::optional<std::string> {
                          // Four digits at most keep the number below 10000, so std::stoi cannot
                          // go out of range and throw, and the digit test rules out signs and
                          // blanks. An empty value would pass both tests and make std::stoi throw;
                          // the handler relies on the parser to refuse empty values before calling
                          // it, as the rows EmptyInline and EmptyNext show for --record.
                          if (value.size() > 4 ||
                              value.find_first_not_of("0123456789") != std::string_view::npos) {
                            return "not a number of rounds: '" + std::string{value} + "'";
                          }
                          s.rounds = std::stoi(std::string{value});
                          return std::nullopt;
                        }},
    OptionRow<Settings>{"--headless", "", "no window",
                        [](Settings& s, std::string_view) -> std::optional<std::string> {
                          s.headless = true;
                          return std::nullopt;
                        }},
};

// An accepted row gives file and, where it matters, rounds. A refused row has no file and gives
// reason, which comes after rounds, so rounds has to be written out as 0 there.
struct ValueCase {
  std::string_view name;
  Arguments arguments;
  std::optional<std::string> file;  // nothing: refused
  int rounds = 0;
  std::string_view reason = {};
};

void PrintTo(const ValueCase& c, std::ostream* out) {
  *out << c.name << ":";
  for (const auto& argument : c.arguments) *out << ' ' << argument;
}

class OptionValues : public testing::TestWithParam<ValueCase> {};

// Runs the parser alone, without the game's rules on which options go together.
TEST_P(OptionValues, TakeTheirValueInlineOrNextButNeverAnOption) {
  const ValueCase& c = GetParam();
  const auto parsed = parseOptions<Settings>(c.arguments, kValueTable);
  if (c.file) {
    ASSERT_TRUE(std::holds_alternative<Settings>(parsed)) << std::get<UsageError>(parsed).message;
    EXPECT_EQ(std::get<Settings>(parsed).file, *c.file);
    // Compared in every accepted row, so a --record that disturbed rounds would show.
    EXPECT_EQ(std::get<Settings>(parsed).rounds, c.rounds);
  } else {
    // A value wrongly accepted is printed, to show what the parser took for the file.
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed))
        << "taken as a file: " << std::get<Settings>(parsed).file;
    EXPECT_NE(std::get<UsageError>(parsed).message.find(c.reason), std::string::npos)
        << std::get<UsageError>(parsed).message;
  }
}

// The value is what follows the first equals sign, so --record=a=b gives a=b, or else the next
// argument. The two forms differ on a leading dash: inline, -odd is taken as it stands, while a
// following -x counts as an option and leaves the value missing. Without that, --record --headless
// would name a file --headless. An empty value counts as missing in both forms. TooLongANumber
// fails on its length in the handler, before any conversion. In StrayAfterAValue, a is the value
// and b belongs to no option.
INSTANTIATE_TEST_SUITE_P(
    Arguments, OptionValues,
    testing::Values(
        ValueCase{"NextArgument", {"--record", "run.korva"}, "run.korva"},
        ValueCase{"Inline", {"--record=run.korva"}, "run.korva"},
        ValueCase{"InlineKeepsLaterEquals", {"--record=a=b"}, "a=b"},
        ValueCase{"InlineMayStartWithADash", {"--record=-odd"}, "-odd"},
        ValueCase{"TwoValueOptions", {"--rounds", "3", "--record", "r"}, "r", 3},
        ValueCase{"MissingAtTheEnd", {"--record"}, std::nullopt, 0, "'--record' needs FILE"},
        ValueCase{
            "NextIsAnOption", {"--record", "--headless"}, std::nullopt, 0, "'--record' needs FILE"},
        ValueCase{"NextIsAShortOption", {"--record", "-x"}, std::nullopt, 0, "needs FILE"},
        ValueCase{"EmptyInline", {"--record="}, std::nullopt, 0, "needs FILE"},
        ValueCase{"EmptyNext", {"--record", ""}, std::nullopt, 0, "needs FILE"},
        ValueCase{"RefusedByItsHandling",
                  {"--rounds", "many"},
                  std::nullopt,
                  0,
                  "'--rounds': not a number of rounds: 'many'"},
        ValueCase{"TooLongANumber", {"--rounds=99999999999999999999"}, std::nullopt, 0, "--rounds"},
        ValueCase{"StrayAfterAValue",
                  {"--record", "a", "b"},
                  std::nullopt,
                  0,
                  "unexpected argument 'b'"}),
    [](const testing::TestParamInfo<ValueCase>& param) { return std::string{param.param.name}; });

TEST(OptionValues, SummaryAndHelpShowTheValueNames) {
  // The order is that of the table, and a flag appears without a value name.
  EXPECT_EQ(optionSummary<Settings>(kValueTable), "[--record FILE] [--rounds N] [--headless]");
  EXPECT_NE(optionHelp<Settings>(kValueTable).find("  --record FILE"), std::string::npos);
}

}  // namespace
}  // namespace korva
