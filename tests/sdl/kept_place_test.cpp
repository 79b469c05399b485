// A joining desktop's places in sessions, kept in files: the token comes back when the machine
// starts again, a second joiner of the session takes a file of its own, a session ended leaves
// nothing, the files are the user's alone, and what is no token reads as none.
#include "app/kept_place.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "support/scratch_folder.h"

namespace korva {
namespace {

SeatToken tokenOf(std::uint8_t first) {
  SeatToken token;
  for (std::size_t i = 0; i < token.bytes.size(); ++i) {
    token.bytes[i] = static_cast<std::uint8_t>(first + i);
  }
  return token;
}

int filesIn(const std::filesystem::path& folder) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

mode_t modeOf(const std::filesystem::path& path) {
  struct stat seen {};
  EXPECT_EQ(::stat(path.c_str(), &seen), 0) << path;
  return seen.st_mode & 0777;
}

TEST(KeptPlace, ATokenKeptComesBackWhenTheMachineStartsAgain) {
  ScratchFolder scratch("places");
  const auto folder = scratch / "state" / "korva" / "places";
  {
    auto place = KeptPlace::take(folder, "192.0.2.7", 25800, 77);
    ASSERT_TRUE(place);
    EXPECT_TRUE(place->token().empty()) << "a first coming has nothing to give back";
    place->keep(tokenOf(1));
    place->keep(tokenOf(40));
  }
  // As a killed process leaves it: the file stays, the lock goes.
  auto again = KeptPlace::take(folder, "192.0.2.7", 25800, 77);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->token(), tokenOf(40));
  // Another session, on another host, port or code, is another place.
  for (const auto& [host, port, code] :
       {std::tuple{"192.0.2.8", 25800, 77}, std::tuple{"192.0.2.7", 25801, 77},
        std::tuple{"192.0.2.7", 25800, 78}}) {
    auto other = KeptPlace::take(folder, host, static_cast<std::uint16_t>(port),
                                 static_cast<std::uint64_t>(code));
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->token().empty()) << host << ":" << port << " " << code;
  }
  // The folder and the files are the user's alone.
  EXPECT_EQ(modeOf(folder), 0700u);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(modeOf(entry.path()), 0600u) << entry.path();
  }
}

TEST(KeptPlace, TwoJoinersOfOneSessionEachKeepTheirOwn) {
  ScratchFolder scratch("places");
  auto first = KeptPlace::take(scratch.path(), "h", 1, 2);
  auto second = KeptPlace::take(scratch.path(), "h", 1, 2);
  ASSERT_TRUE(first && second);
  first->keep(tokenOf(1));
  second->keep(tokenOf(100));
  // While both run, a third has a place of its own.
  auto third = KeptPlace::take(scratch.path(), "h", 1, 2);
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->token().empty());
  third.reset();
  // The second stopped: whoever starts next takes its file, with its token.
  second.reset();
  auto next = KeptPlace::take(scratch.path(), "h", 1, 2);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->token(), tokenOf(100));
}

TEST(KeptPlace, ASessionOverLeavesNothingToComeBackTo) {
  ScratchFolder scratch("places");
  {
    auto place = KeptPlace::take(scratch.path(), "h", 1, 2);
    ASSERT_TRUE(place);
    place->keep(tokenOf(9));
    place->forget();
  }
  EXPECT_EQ(filesIn(scratch.path()), 0);
  // A token the host refused is cleared too.
  {
    auto place = KeptPlace::take(scratch.path(), "h", 1, 2);
    place->keep(tokenOf(9));
    place->keep(SeatToken{});
  }
  EXPECT_TRUE(KeptPlace::take(scratch.path(), "h", 1, 2)->token().empty());
}

TEST(KeptPlace, WhatIsNoTokenReadsAsNoneAndOldPlacesAreClearedAway) {
  ScratchFolder scratch("places");
  std::filesystem::path file;
  {
    auto place = KeptPlace::take(scratch.path(), "h", 1, 2);
    place->keep(tokenOf(3));
    file = std::filesystem::directory_iterator(scratch.path())->path();
  }
  for (const char* contents :
       {"", "not a token\n", "0102\n", "0102030405060708090a0b0c0d0e0fzz\n"}) {
    std::ofstream(file, std::ios::trunc) << contents;
    EXPECT_TRUE(KeptPlace::take(scratch.path(), "h", 1, 2)->token().empty()) << contents;
  }
  // A day old: gone before anyone looks for it.
  {
    auto place = KeptPlace::take(scratch.path(), "h", 1, 2);
    place->keep(tokenOf(3));
  }
  std::filesystem::last_write_time(
      file, std::filesystem::file_time_type::clock::now() - kPlaceFileKept - std::chrono::hours{1});
  EXPECT_TRUE(KeptPlace::take(scratch.path(), "other", 1, 2)->token().empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  // A link in a place's stead is not followed.
  const std::filesystem::path target = scratch / "elsewhere";
  std::ofstream(target) << "0102030405060708090a0b0c0d0e0f10\n";
  std::filesystem::create_symlink(target, file);
  auto place = KeptPlace::take(scratch.path(), "h", 1, 2);
  ASSERT_TRUE(place) << "a file of its own beside the link";
  EXPECT_TRUE(place->token().empty());
}

TEST(KeptPlace, PlacesAreKeptInTheStateFolder) {
  struct Case {
    std::optional<std::string> stateHome;
    std::optional<std::string> home;
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {"/var/state", "/home/a", "/var/state/korva/places"},
      {std::nullopt, "/home/a", "/home/a/.local/state/korva/places"},
      {"", "/home/a", "/home/a/.local/state/korva/places"},
      {"relative", "/home/a", "/home/a/.local/state/korva/places"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placesFolder(c.stateHome, c.home), c.expected) << c.expected;
  }
  EXPECT_FALSE(KeptPlace::take({}, "h", 1, 2)) << "nowhere to keep it";
}

}  // namespace
}  // namespace korva
