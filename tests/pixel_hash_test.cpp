// The pixels' hash with its short cut over runs of one colour: always the hash of the bytes
// themselves.
#include "platform/pixel_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace korva {
namespace {

// Two pixels a byte, the left one in the high half, one byte at a time.
std::uint64_t plainHash(std::uint64_t start, const std::vector<std::uint8_t>& pixels) {
  Fnv1a64 hash(start);
  std::size_t i = 0;
  for (; i + 1 < pixels.size(); i += 2) {
    hash.addByte(static_cast<std::uint8_t>(pixels[i] << 4 | pixels[i + 1]));
  }
  if (i < pixels.size()) hash.addByte(static_cast<std::uint8_t>(pixels[i] << 4));
  return hash.value();
}

std::uint64_t fastHash(std::uint64_t start, const std::vector<std::uint8_t>& pixels) {
  Fnv1a64 hash(start);
  addPixelPairs(hash, pixels);
  return hash.value();
}

TEST(PixelHash, IsTheHashOfThePairedBytes) {
  EXPECT_EQ(fastHash(Fnv1a64::kOffsetBasis, {}), Fnv1a64::kOffsetBasis);
  Fnv1a64 bytes;
  for (const int b : {0x61, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xF0}) {
    bytes.addByte(static_cast<std::uint8_t>(b));
  }
  std::vector<std::uint8_t> pixels{0x6, 0x1};
  pixels.insert(pixels.end(), 16, 0xA);
  pixels.push_back(0xF);  // alone in a high half
  EXPECT_EQ(fastHash(Fnv1a64::kOffsetBasis, pixels), bytes.value());
}

// The short cut's table is read by the low byte of the hash as a run starts: every colour with
// every low byte, the run starting on and off the sixteen-pixel steps and running past them.
TEST(PixelHash, RunsOfEveryColourFromEveryLowByte) {
  std::mt19937_64 random(17);
  for (std::uint64_t low = 0; low < 256; ++low) {
    const std::uint64_t start = (random() & ~std::uint64_t{0xFF}) | low;
    for (std::uint8_t colour = 0; colour < 16; ++colour) {
      const std::size_t lead = random() % 20;
      const std::size_t run = 16 + random() % 40;
      std::vector<std::uint8_t> pixels;
      for (std::size_t i = 0; i < lead; ++i)
        pixels.push_back(static_cast<std::uint8_t>(random() % 16));
      pixels.insert(pixels.end(), run, colour);
      ASSERT_EQ(fastHash(start, pixels), plainHash(start, pixels))
          << "colour " << int{colour} << ", low byte " << low << ", after " << lead << " pixels";
    }
  }
}

// Pictures of every length up to a few steps and some of a whole screen: runs and noise, and
// a screen of colour 0 with a few dots.
TEST(PixelHash, RandomPicturesOfRunsAndNoise) {
  std::mt19937_64 random(2026);
  const auto picture = [&](std::size_t size) {
    std::vector<std::uint8_t> pixels;
    while (pixels.size() < size) {
      const auto colour = static_cast<std::uint8_t>(random() % 16);
      const std::size_t length = random() % 2 == 0 ? 1 + random() % 4 : 1 + random() % 90;
      for (std::size_t i = 0; i < length && pixels.size() < size; ++i) {
        pixels.push_back(random() % 8 == 0 ? static_cast<std::uint8_t>(random() % 16) : colour);
      }
    }
    return pixels;
  };
  for (std::size_t size = 0; size < 100; ++size) {
    const std::vector<std::uint8_t> pixels = picture(size);
    const std::uint64_t start = random();
    ASSERT_EQ(fastHash(start, pixels), plainHash(start, pixels)) << size << " pixels";
  }
  // Mostly colour 0, as around the arena: stretches longer than the short cut takes at once.
  for (int i = 0; i < 20; ++i) {
    std::vector<std::uint8_t> pixels(640 * 480, 0);
    for (int dots = 0; dots < 40; ++dots)
      pixels[random() % pixels.size()] = static_cast<std::uint8_t>(1 + random() % 15);
    EXPECT_EQ(fastHash(Fnv1a64::kOffsetBasis, pixels), plainHash(Fnv1a64::kOffsetBasis, pixels));
  }
  for (int i = 0; i < 20; ++i) {
    const std::vector<std::uint8_t> pixels = picture(640 * 480);
    EXPECT_EQ(fastHash(Fnv1a64::kOffsetBasis, pixels), plainHash(Fnv1a64::kOffsetBasis, pixels));
  }
}

}  // namespace
}  // namespace korva
