// The runs on whatever machine they are given: what is refused before a machine opens, how a
// machine that cannot open ends the run, and what each run plays on a headless machine.
#include "runs/machine_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/headless/headless_machine.h"
#include "support/headless_game.h"
#include "support/scratch_folder.h"

namespace korva {
namespace {

// A factory that counts the machines it opens and the pace each asked for.
struct CountingFactory {
  int opened = 0;
  std::optional<Pace> pace;
  MachineFactory factory() {
    return [this](Pace asked, Display&) {
      ++opened;
      pace = asked;
      return std::make_unique<HeadlessMachine>(Pace::AsFastAsItCan);
    };
  }
};

struct RefusalCase {
  std::string name;
  std::function<int(const MachineFactory&, std::ostream& errors)> run;
  std::string message;
};

void PrintTo(const RefusalCase& refusal, std::ostream* out) {
  *out << refusal.name;
}

class RefusedBeforeTheMachineOpens : public testing::TestWithParam<RefusalCase> {};

// A file that cannot be written or read is told without a window ever opening.
TEST_P(RefusedBeforeTheMachineOpens, SaysWhyWithStatusOne) {
  CountingFactory machines;
  std::ostringstream errors;
  testing::internal::CaptureStderr();
  const int status = GetParam().run(machines.factory(), errors);
  const std::string told = errors.str() + testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(machines.opened, 0);
  EXPECT_EQ(told, GetParam().message);
}

const GlyphFolders kAssets{committedAssetsFolder()};

INSTANTIATE_TEST_SUITE_P(
    Runs, RefusedBeforeTheMachineOpens,
    testing::Values(
        RefusalCase{"PlayRecordedWhereNoFileCanBeMade",
                    [](const MachineFactory& open, std::ostream&) {
                      return playSession(open, kAssets, 1, "/nonexistent-folder/s.korva");
                    },
                    "korva: cannot write the recording \"/nonexistent-folder/s.korva\": No such "
                    "file or directory\n"},
        RefusalCase{"ComputerRoundsRecordedWhereNoFileCanBeMade",
                    [](const MachineFactory& open, std::ostream& errors) {
                      return playComputerRounds(open, kAssets, 1, 1, "/nonexistent-folder/s.korva",
                                                errors);
                    },
                    "korva: cannot write the recording \"/nonexistent-folder/s.korva\": No such "
                    "file or directory\n"},
        RefusalCase{"ReplayOfAMissingFile",
                    [](const MachineFactory& open, std::ostream& errors) {
                      return replayRecording(open, kAssets, "/nonexistent-folder/r.korva", nullptr,
                                             errors);
                    },
                    "korva: \"/nonexistent-folder/r.korva\": cannot be opened: No such file or "
                    "directory\n"},
        RefusalCase{"PlayRecordedIntoAFolder",
                    [](const MachineFactory& open, std::ostream&) {
                      return playSession(open, kAssets, 1, "/");
                    },
                    "korva: cannot write the recording \"/\": it is a folder, not a regular "
                    "file\n"}),
    [](const testing::TestParamInfo<RefusalCase>& refusal) { return refusal.param.name; });

// No window to open: the run ends with the reason on one line, status 1, as any stop would.
TEST(Runs, AMachineThatCannotOpenEndsTheRunWithItsReason) {
  const MachineFactory noDisplay = [](Pace, Display&) -> std::unique_ptr<Machine> {
    throw std::runtime_error("cannot open the game's window: no display found");
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(playSession(noDisplay, kAssets, std::nullopt, std::nullopt), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "korva: cannot open the game's window: no display found\n");
}

// Computer rounds ask for no pace (nobody watches) and count out exactly the rounds asked for,
// each told on its line, and the same seed plays the same rounds.
TEST(Runs, ComputerRoundsAreToldOnTheirLinesAndFollowTheSeed) {
  const auto play = [](std::uint64_t seed) {
    CountingFactory machines;
    std::ostringstream lines;
    EXPECT_EQ(playComputerRounds(machines.factory(), kAssets, 3, seed, std::nullopt, lines), 0);
    EXPECT_EQ(machines.opened, 1);
    EXPECT_EQ(machines.pace, Pace::AsFastAsItCan);
    return lines.str();
  };
  const std::string first = play(7);
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 3);
  EXPECT_TRUE(first.starts_with("round 1 steps ")) << first;
  EXPECT_NE(first.find("\nround 3 steps "), std::string::npos) << first;
  EXPECT_EQ(play(7), first);
  EXPECT_NE(play(8), first);
}

// A recording goes into a file of any name the file system takes, however long, and is put
// in place through a temporary file beside it whose name fits too (cut short for the longest
// names, never in the middle of a character), which is gone afterwards.
struct RecordedName {
  const char* name;
  std::string file;
};
void PrintTo(const RecordedName& recorded, std::ostream* out) {
  *out << recorded.name;
}

// `length` bytes of name: `repeated` over and over, then ".korva".
std::string nameOfLength(std::size_t length, const std::string& repeated = "r") {
  std::string name;
  while (name.size() + repeated.size() + 6 <= length) name += repeated;
  name.append(length - 6 - name.size(), 'x');
  return name + ".korva";
}

const RecordedName kRecordedNames[] = {
    {"Short", "s.korva"},
    {"Of200Bytes", nameOfLength(200)},
    {"Of230Bytes", nameOfLength(230)},
    {"Of240Bytes", nameOfLength(240)},
    {"Of250Bytes", nameOfLength(250)},
    {"Of255Bytes", nameOfLength(255)},
    // Two-byte characters where a cut falls inside one, and four-byte ones.
    {"Of254BytesOfTwoByteCharacters", nameOfLength(254, "\xc3\xa5")},
    {"Of255BytesOfFourByteCharacters", nameOfLength(255, "\xf0\x9f\x8f\x81")},
};

class RecordedIntoAName : public testing::TestWithParam<RecordedName> {};

TEST_P(RecordedIntoAName, OfAnyLengthTheFileSystemTakes) {
  const ScratchFolder scratch("long-names");
  const std::filesystem::path file = scratch / GetParam().file;
  ASSERT_LE(GetParam().file.size(), 255u);
  CountingFactory machines;
  std::ostringstream lines;
  testing::internal::CaptureStderr();
  const int status = playComputerRounds(machines.factory(), kAssets, 2, 11, file.string(), lines);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(status, 0);

  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{GetParam().file}) << "only the recording is left";
  std::ostringstream replayed;
  std::ostringstream errors;
  EXPECT_EQ(replayRecording(machines.factory(), kAssets, file.string(), &replayed, errors), 0)
      << errors.str();
  EXPECT_EQ(replayed.str(), lines.str());
}

INSTANTIATE_TEST_SUITE_P(Runs, RecordedIntoAName, testing::ValuesIn(kRecordedNames),
                         [](const auto& recorded) { return std::string(recorded.param.name); });

}  // namespace
}  // namespace korva
