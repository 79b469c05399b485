// --check-data: the real glyph loading without a window or a player, its report and its status.
#include "runs/machine_runs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/headless_machine.h"
#include "render/glyph_file.h"
#include "support/scratch_folder.h"

namespace korva {
namespace {

namespace fs = std::filesystem;

// Runs checkDigitFiles on the headless machines over different folder lists and compares its
// status, its stderr and its report. The assets folder supplies the good files, scratch folders
// the empty or damaged ones. Success writes one line to the stream passed in and leaves stderr
// empty; failure returns 1 and gives the reason on stderr. The stderr capture has to start before
// the call and be collected after it.
const fs::path kAssets = KORVA_ASSETS_DIR;

TEST(CheckData, SaysWhereTheFilesWereFoundAndSucceeds) {
  ScratchFolder empty{"check"};
  // The empty folder comes first, so the search has to pass over it and the report must name the
  // second.
  const std::vector<fs::path> folders{empty.path(), kAssets};
  std::ostringstream out;
  testing::internal::CaptureStderr();
  EXPECT_EQ(checkDigitFiles(headlessMachines(), folders, out), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(out.str(), "The digit files d0.dat to d9.dat load from " + kAssets.string() + "\n");
}

// The same stop a player gets, without its wait for a key: the check returns on its own.
TEST(CheckData, AnUnusableFileFailsWithThePlayersMessage) {
  ScratchFolder folder{"check"};
  for (int digit = 0; digit <= 9; ++digit) {
    fs::copy_file(kAssets / glyphFileName(digit), folder.path() / glyphFileName(digit));
  }
  // The other nine files stay whole, so only this one can be refused.
  fs::resize_file(folder.path() / "d6.dat", 5);
  const std::vector<fs::path> folders{folder.path()};
  std::ostringstream out;
  testing::internal::CaptureStderr();
  EXPECT_EQ(checkDigitFiles(headlessMachines(), folders, out), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Bad file mode in " + (folder.path() / "d6.dat").string() + "\n");
  EXPECT_EQ(out.str(), "");
}

TEST(CheckData, NoFolderHoldingThemFailsNamingEveryFolder) {
  ScratchFolder folder{"check"};
  // The first folder is never created and the second is empty: both kinds must appear, in the
  // order given.
  const std::vector<fs::path> folders{folder.path() / "x", folder.path()};
  std::ostringstream out;
  testing::internal::CaptureStderr();
  EXPECT_EQ(checkDigitFiles(headlessMachines(), folders, out), 1);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("searched " + (folder.path() / "x").string() + ", " +
                        folder.path().string() + "\n"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("File not found in " + (folder.path() / "d0.dat").string()),
            std::string::npos)
      << errors;
}

}  // namespace
}  // namespace korva
