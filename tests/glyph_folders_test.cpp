// The search for the digit files' folder: which folder of a list the files come from, and what
// the stop names when the chosen folder lacks a file or no folder holds any.
#include "session/glyph_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/planar_image.h"
#include "render/glyph_file.h"
#include "session/glyph_loading.h"
#include "session/session.h"
#include "support/headless_game.h"
#include "support/scratch_folder.h"

namespace korva {
namespace {

namespace fs = std::filesystem;

// Three sibling folders for one test, with or without glyph files; removed afterwards.
class FolderSet {
 public:
  FolderSet() {
    for (const char* name : {"a", "b", "c"}) fs::create_directories(root_ / name);
  }

  fs::path operator[](char name) const { return root_ / std::string{name}; }
  // Ten usable files whose glyphs are all of one colour, so the folder read can be told.
  void fill(char name, int colour) const {
    std::vector<std::uint8_t> indices(8 * 16, static_cast<std::uint8_t>(colour));
    for (int digit = 0; digit <= 9; ++digit) {
      const auto bytes = makeGlyphFile(makePlanarImage(8, 16, indices));
      std::ofstream out((*this)[name] / glyphFileName(digit), std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
  }
  void remove(char name, int digit) const { fs::remove((*this)[name] / glyphFileName(digit)); }

 private:
  ScratchFolder root_{"search"};
};

struct SearchCase {
  std::string_view name;
  std::string_view searched;  // the folders in order, by letter
  std::string_view filled;    // the folders that hold all ten files
  char chosen;
  bool holdsGlyphs;
};

void PrintTo(const SearchCase& c, std::ostream* out) {
  *out << c.name;
}

class GlyphFolderSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(GlyphFolderSearch, TakesTheFirstFolderHoldingTheFirstFileElseTheLast) {
  const SearchCase& c = GetParam();
  FolderSet folders;
  for (const char name : c.filled) folders.fill(name, 1 + (name - 'a'));
  std::vector<fs::path> searched;
  for (const char name : c.searched) searched.push_back(folders[name]);

  const GlyphFolderChoice choice = chooseGlyphFolder(searched);
  EXPECT_EQ(choice.folder, folders[c.chosen]);
  EXPECT_EQ(choice.holdsGlyphs, c.holdsGlyphs);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, GlyphFolderSearch,
    testing::Values(SearchCase{"FirstOfThreeHoldsThem", "abc", "abc", 'a', true},
                    SearchCase{"OnlyTheSecond", "abc", "b", 'b', true},
                    SearchCase{"OnlyTheLast", "abc", "c", 'c', true},
                    SearchCase{"SecondAndThirdTakesSecond", "abc", "bc", 'b', true},
                    SearchCase{"OrderIsTheListsNotTheNames", "cba", "ab", 'b', true},
                    SearchCase{"NoneHoldsThemTakesTheLast", "abc", "", 'c', false},
                    SearchCase{"OneFolderWithout", "b", "", 'b', false}),
    [](const testing::TestParamInfo<SearchCase>& param) { return std::string{param.param.name}; });

TEST(GlyphFolderSearch, AFolderNamedLikeTheFirstFileDoesNotCount) {
  FolderSet folders;
  fs::create_directory(folders['a'] / glyphFileName(0));
  folders.fill('b', 2);
  const std::vector<fs::path> searched{folders['a'], folders['b']};
  EXPECT_EQ(chooseGlyphFolder(searched).folder, folders['b']);
}

// Loading through a search: every glyph comes from the chosen folder, and a file it lacks is
// not taken from a later folder.
TEST(GlyphFolderSearch, AllTenFilesComeFromTheChosenFolder) {
  FolderSet folders;
  folders.fill('b', 5);
  folders.fill('c', 9);
  HeadlessGame headless;
  headless.game.glyphFolders = {folders['a'], folders['b'], folders['c']};
  DigitGlyphs glyphs;
  ASSERT_FALSE(headless.run([&](Game& g) { loadDigitGlyphs(g, glyphs); }).exitStatus.has_value());
  for (const GlyphSlot& slot : glyphs.slots) {
    EXPECT_EQ(planarImagePixel(slot, 3, 7), 5);
  }
}

TEST(GlyphFolderSearch, AFileMissingFromTheChosenFolderStopsThereWithoutAList) {
  FolderSet folders;
  folders.fill('a', 5);
  folders.fill('b', 9);
  folders.remove('a', 7);
  HeadlessGame headless;
  headless.game.glyphFolders = {folders['a'], folders['b']};
  headless.keyboard.press("q");
  testing::internal::CaptureStderr();
  const RunEnd end = headless.run([](Game& g) { GameSteps{}.loadDigitGlyphs(g); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "File not found in " + (folders['a'] / "d7.dat").string() + "\n");
  EXPECT_EQ(end.exitStatus, std::optional<int>{1});
}

TEST(GlyphFolderSearch, NoFolderHoldingThemNamesTheLastAndListsEveryFolderSearched) {
  FolderSet folders;
  HeadlessGame headless;
  headless.game.glyphFolders = {folders['c'], folders['a'], folders['b']};
  headless.keyboard.press("q");
  testing::internal::CaptureStderr();
  const RunEnd end = headless.run([](Game& g) { GameSteps{}.loadDigitGlyphs(g); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "No folder holds the digit files d0.dat to d9.dat; searched " + folders['c'].string() +
                ", " + folders['a'].string() + ", " + folders['b'].string() +
                "\nFile not found in " + (folders['b'] / "d0.dat").string() + "\n");
  EXPECT_EQ(end.exitStatus, std::optional<int>{1});
}

}  // namespace
}  // namespace korva
