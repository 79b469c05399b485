// Files replaced whole: the temporary names beside a target fit the file system whatever the
// target's name, never end in part of a character, and are known again (whatever the process
// number of the run that left them) when a killed run left them behind.
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace korva {
namespace {

constexpr const char* kMarker = ".korva-temp-";

// `length` bytes: `repeated` over and over, then 'x' up to the length.
std::string nameOfLength(std::size_t length, const std::string& repeated) {
  std::string name;
  while (name.size() + repeated.size() <= length) name += repeated;
  return name + std::string(length - name.size(), 'x');
}

// Whether `text` is whole UTF-8 characters (the shortest forms are not checked).
bool wholeCharacters(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto first = static_cast<unsigned char>(text[i]);
    const std::size_t length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    if (first >= 0x80 && first < 0xC0) return false;
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

struct TargetName {
  const char* name;
  std::string file;
  bool cut;  // whether a temporary's name has only a first part of the target's
};
void PrintTo(const TargetName& target, std::ostream* out) {
  *out << target.name;
}

const TargetName kTargetNames[] = {
    {"Short", "s.korva", false},
    {"Of200Bytes", nameOfLength(200, "r"), false},
    {"Of240Bytes", nameOfLength(240, "r"), true},
    {"Of255Bytes", nameOfLength(255, "r"), true},
    // Cut inside a two-byte character, three- and four-byte ones.
    {"Of255BytesOfTwoByteCharacters", "a" + nameOfLength(254, "\xc3\xa5"), true},
    {"Of254BytesOfThreeByteCharacters", nameOfLength(254, "\xe2\x82\xac"), true},
    {"Of253BytesOfFourByteCharacters", nameOfLength(253, "\xf0\x9f\x8f\x81"), true},
};

class TemporaryNames : public testing::TestWithParam<TargetName> {};

TEST_P(TemporaryNames, FitTheFileSystemAndEndInWholeCharacters) {
  const ScratchFolder scratch("temporary-names");
  const std::string& file = GetParam().file;
  const FileReplacement replacement(scratch / file, kMarker);
  const std::string tail = std::string{kMarker} + std::to_string(::getpid()) + "-99";
  const std::string name = replacement.temporaryName(99).filename().string();
  EXPECT_EQ(replacement.temporaryName(99).parent_path(), scratch.path());
  EXPECT_LE(name.size(), 255u);
  ASSERT_TRUE(name.ends_with(tail)) << name;
  const std::string kept = name.substr(0, name.size() - tail.size());
  EXPECT_TRUE(file.starts_with(kept)) << kept;
  EXPECT_TRUE(wholeCharacters(kept));
  EXPECT_EQ(kept.size() < file.size(), GetParam().cut);

  // The name is one the folder takes: the file replaced through it holds the text.
  EXPECT_EQ(replacement.checkCanReplace(), std::nullopt);
  EXPECT_EQ(replacement.replaceWith("first\n"), std::nullopt);
  EXPECT_EQ(replacement.replaceWith("second\n"), std::nullopt);
  std::stringstream held;
  held << std::ifstream(scratch / file).rdbuf();
  EXPECT_EQ(held.str(), "second\n");
}

INSTANTIATE_TEST_SUITE_P(Targets, TemporaryNames, testing::ValuesIn(kTargetNames),
                         [](const auto& target) { return std::string(target.param.name); });

// What killed runs of any process number left beside the longest target is removed; what a
// live run has there, and files that only look alike, stay.
TEST(StaleTemporaries, OfTheLongestNamesAreKnownWhateverTheRunsNumber) {
  const ScratchFolder scratch("stale-temporaries");
  const std::string file = nameOfLength(255, "r");
  const FileReplacement replacement(scratch / file, kMarker);
  const std::string own = replacement.temporaryName(0).filename().string();
  const std::string prefix = own.substr(0, own.size() - (std::to_string(::getpid()) + "-0").size());
  // A process number that no process has: past the highest the system hands out (2^22).
  const std::string gone = "999999999";
  const std::string live = std::to_string(::getppid());
  const std::vector<std::string> removed{prefix + gone + "-0", prefix + gone + "-7", own};
  const std::vector<std::string> kept{prefix + live + "-0", prefix + gone, prefix + "x-0",
                                      prefix.substr(1) + gone + "-0"};
  for (const auto& names : {removed, kept}) {
    for (const std::string& name : names) std::ofstream(scratch / name) << "left\n";
  }

  replacement.removeStaleTemporaries();
  for (const std::string& name : removed) {
    EXPECT_FALSE(std::filesystem::exists(scratch / name)) << name;
  }
  for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(scratch / name)) << name;
}

}  // namespace
}  // namespace korva
