// Which SDL video drivers are tried when the player names none.
#include "platform/sdl/video_drivers.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace korva {
namespace {

// The order matters: the expected lists below keep the drivers in this order, with the unwanted
// ones left out.
const std::vector<std::string_view> kDebianDrivers{"x11",       "wayland", "KMSDRM",
                                                   "offscreen", "dummy",   "evdev"};

struct DriversCase {
  std::string_view name;
  std::map<std::string, std::string> environment;
  // The chosen drivers joined by commas without spaces.
  std::string expected;
};

void PrintTo(const DriversCase& c, std::ostream* out) {
  *out << c.name;
}

// Keeps no state of its own; each row brings its complete environment, so the real one of the
// machine running the tests plays no part.
class VideoDrivers : public testing::TestWithParam<DriversCase> {};

TEST_P(VideoDrivers, LeaveOutDriversWithoutPictureAndUnreachableWayland) {
  const DriversCase& c = GetParam();
  // A missing variable gives nullopt and one set to nothing gives an empty string, so the code
  // under test can tell them apart.
  const EnvironmentLookup lookup = [&c](std::string_view name) -> std::optional<std::string> {
    const auto found = c.environment.find(std::string{name});
    if (found == c.environment.end()) return std::nullopt;
    return found->second;
  };
  EXPECT_EQ(videoDriversToTry(kDebianDrivers, lookup), c.expected);
}

// Wayland stays in the list when a socket might be reached: through a runtime folder that is not
// empty, an absolute display path or an inherited socket. A relative display name needs the
// folder, so alone it is not enough. X11 stays even without DISPLAY.
INSTANTIATE_TEST_SUITE_P(
    Environments, VideoDrivers,
    testing::Values(
        DriversCase{"NothingSet", {}, "x11,KMSDRM"},
        DriversCase{"X11Only", {{"DISPLAY", ":0"}}, "x11,KMSDRM"},
        DriversCase{"WaylandSession",
                    {{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"WAYLAND_DISPLAY", "wayland-0"}},
                    "x11,wayland,KMSDRM"},
        DriversCase{"RuntimeFolderAloneMayHoldTheDefaultSocket",
                    {{"XDG_RUNTIME_DIR", "/run/user/1000"}},
                    "x11,wayland,KMSDRM"},
        DriversCase{"EmptyRuntimeFolder", {{"XDG_RUNTIME_DIR", ""}}, "x11,KMSDRM"},
        DriversCase{
            "AbsoluteWaylandSocket", {{"WAYLAND_DISPLAY", "/tmp/wayland-1"}}, "x11,wayland,KMSDRM"},
        DriversCase{"RelativeWaylandNameWithoutRuntimeFolder",
                    {{"WAYLAND_DISPLAY", "wayland-0"}},
                    "x11,KMSDRM"},
        DriversCase{"InheritedSocket", {{"WAYLAND_SOCKET", "5"}}, "x11,wayland,KMSDRM"}),
    [](const testing::TestParamInfo<DriversCase>& param) { return std::string{param.param.name}; });

// Both drivers offered are ones that get left out, so the joined result has no names and no stray
// comma.
TEST(VideoDrivers, NoneLeftGivesAnEmptyList) {
  const std::vector<std::string_view> onlyBlind{"offscreen", "dummy"};
  EXPECT_EQ(videoDriversToTry(onlyBlind, [](std::string_view) { return std::nullopt; }), "");
}

}  // namespace
}  // namespace korva
