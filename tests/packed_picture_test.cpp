// Packed pictures come back pixel for pixel, with their mode and palette, whatever they hold:
// the arenas of real rounds, noise, every mode; and a round's arena packs small.
#include "platform/packed_picture.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/headless/immediate_presentation.h"
#include "platform/headless/unattended_keyboard.h"
#include "platform/headless/virtual_clock.h"
#include "platform/silent_tones.h"
#include "replay/session_runs.h"
#include "support/headless_game.h"

namespace korva {
namespace {

void expectSamePicture(const Framebuffer& got, const Framebuffer& expected) {
  ASSERT_EQ(got.mode(), expected.mode());
  ASSERT_EQ(got.width(), expected.width());
  ASSERT_EQ(got.height(), expected.height());
  EXPECT_EQ(got.palette(), expected.palette());
  const auto a = got.pixels();
  const auto b = expected.pixels();
  ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
}

// Steps of real computer-only rounds, seen every 400 steps: the arena in every state it takes.
class Snapshots final : public StepKeys {
 public:
  explicit Snapshots(const Game& game) : game_(game) {}
  std::vector<std::string> keysForStep(long step) override {
    if (step % 400 == 0) pictures.push_back(game_.play.display.frame);
    return {};
  }
  std::vector<Framebuffer> pictures;

 private:
  const Game& game_;
};

TEST(PackedPicture, RealArenasComeBackWholeAndPackSmall) {
  PlayState play;
  UnattendedKeyboard keyboard;
  SilentTones tones;
  VirtualClock clock;
  ImmediatePresentation presentation;
  SeededChance chance(play.generator, 7);
  Game game{play, keyboard, tones, chance, clock, presentation, {committedAssetsFolder()}};
  Snapshots snapshots(game);
  runRecordedSession(
      game, chance, snapshots, nullptr, [](const std::string&) {}, 3);
  ASSERT_GT(snapshots.pictures.size(), 6u);
  std::size_t largest = 0;
  for (const Framebuffer& picture : snapshots.pictures) {
    const PackedPicture packed(picture);
    largest = std::max(largest, packed.bytes());
    Framebuffer back;
    packed.unpackInto(back);
    expectSamePicture(back, picture);
  }
  // A full round's trails among them; the pixels alone are 300 KB.
  EXPECT_LT(largest, 20u * 1024u);
}

TEST(PackedPicture, NoiseInEveryModeComesBackWhole) {
  std::mt19937 random(29);
  for (const DisplayMode mode :
       {DisplayMode::Graphics640x480, DisplayMode::Graphics320x200, DisplayMode::StartUp}) {
    Framebuffer picture;
    picture.setMode(mode);
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        // Runs of all lengths, and lone pixels.
        const int lone = static_cast<int>(random() % 16);
        picture.setPixel(x, y, random() % 3 == 0 ? lone : (x / 37) % 16);
      }
    }
    picture.setPaletteEntry(5, colourValue({63, 63, 63}));
    picture.setPaletteEntry(12, colourValue({1, 2, 3}));
    Framebuffer back;
    back.setMode(DisplayMode::Graphics320x200);
    back.setPixel(3, 3, 9);
    const std::uint64_t before = back.revision();
    PackedPicture(picture).unpackInto(back);
    expectSamePicture(back, picture);
    EXPECT_GT(back.revision(), before);
  }
}

TEST(PackedPicture, PackingAgainReusesTheSameObjectForAnotherPicture) {
  Framebuffer first;
  first.setMode(DisplayMode::Graphics640x480);
  first.setPixel(639, 479, 7);
  Framebuffer second;
  second.setMode(DisplayMode::Graphics320x200);
  second.setPixel(0, 0, 15);
  PackedPicture packed(first);
  packed.pack(second);
  Framebuffer back;
  packed.unpackInto(back);
  expectSamePicture(back, second);
}

}  // namespace
}  // namespace korva
