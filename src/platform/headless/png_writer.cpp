// A small PNG encoder: stored (uncompressed) deflate blocks, so no compression library is
// needed; the files are larger than they could be, which does not matter for screenshots.
#include "platform/headless/png_writer.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>

#include "platform/frame_conversion.h"

namespace korva {

namespace {

// A framebuffer becomes a PNG in memory, which writePng then puts in a file. encodePng widens the
// indices to RGB scanlines, zlibStored wraps those in stored blocks with an Adler-32 at the end,
// and appendChunk frames each part with its length and CRC-32. Everything is appended in order to
// byte vectors, and no state outlasts a call but the CRC table, built on first use.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> entries{};
    for (std::uint32_t n = 0; n < entries.size(); ++n) {
      std::uint32_t c = n;
      // Each entry is the effect of eight single-bit steps on one byte value, so the loop over the
      // data can take a whole byte at a time.
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
    return entries;
  }();
  crc = ~crc;
  for (const std::uint8_t byte : bytes) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Reducing at each step keeps both sums below 65521, so neither can overflow however long the
// input. `b` adds up the values of `a` after each byte, which makes the order of bytes count: a
// single byte 1 gives a = 2 and b = 2, hence 0x00020002.
std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t kModulus = 65521;
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const std::uint8_t byte : bytes) {
    a = (a + byte) % kModulus;
    b = (b + a) % kModulus;
  }
  return b << 16 | a;
}

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

void appendChunk(std::vector<std::uint8_t>& out, std::string_view type,
                 std::span<const std::uint8_t> data) {
  appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length before them, so the place where the
  // type starts is kept.
  const std::size_t typeStart = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  appendBigEndian(out, crc32(std::span{out}.subspan(typeStart)));
}

// A zlib stream of stored blocks, each at most 65535 bytes.
std::vector<std::uint8_t> zlibStored(std::span<const std::uint8_t> raw) {
  constexpr std::size_t kMostBlockBytes = 65535;
  std::vector<std::uint8_t> out{0x78, 0x01};  // deflate, 32 KiB window, check bits
  std::size_t at = 0;
  // The body runs at least once, so empty input still gets its one final block. 70000 bytes make
  // two blocks, of 65535 and 4465, with only the second marked last.
  do {
    const std::size_t length = std::min(kMostBlockBytes, raw.size() - at);
    const bool last = at + length == raw.size();
    out.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00
    const auto len = static_cast<std::uint16_t>(length);
    // The length is followed by its complement, both low byte first, unlike the big-endian numbers
    // elsewhere in the file.
    const auto nlen = static_cast<std::uint16_t>(~len);
    out.push_back(static_cast<std::uint8_t>(len & 0xFF));
    out.push_back(static_cast<std::uint8_t>(len >> 8));
    out.push_back(static_cast<std::uint8_t>(nlen & 0xFF));
    out.push_back(static_cast<std::uint8_t>(nlen >> 8));
    const auto block = raw.subspan(at, length);
    out.insert(out.end(), block.begin(), block.end());
    at += length;
  } while (at < raw.size());
  // The checksum is over the raw bytes alone, without the block headers.
  appendBigEndian(out, adler32(raw));
  return out;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const Framebuffer& frame, int scale) {
  // A scale of zero or less counts as 1, which also keeps the divisions by `factor` below from
  // dividing by zero.
  scale = std::max(scale, 1);
  const auto width = static_cast<std::size_t>(frame.width());
  const auto height = static_cast<std::size_t>(frame.height());
  const auto factor = static_cast<std::size_t>(scale);
  const std::size_t outWidth = width * factor;
  const std::size_t outHeight = height * factor;

  // Each scanline: filter type 0 (none), then R, G, B per pixel.
  std::vector<std::uint8_t> raw;
  // One filter byte and three per pixel for each row: 640 x 480 at scale 1 takes 480 * 1921 =
  // 922080 bytes.
  raw.reserve(outHeight * (1 + 3 * outWidth));
  const auto pixels = frame.pixels();
  const auto& palette = frame.palette();
  for (std::size_t y = 0; y < outHeight; ++y) {
    raw.push_back(0);
    for (std::size_t x = 0; x < outWidth; ++x) {
      // Whole-number division repeats each source pixel `factor` times both ways: at scale 2,
      // output columns 6 and 7 both read source column 3.
      const std::uint8_t index = pixels[(y / factor) * width + x / factor] & 0x0F;
      const PaletteColour colour = palette[index];
      raw.push_back(static_cast<std::uint8_t>(widenChannel(colour.red)));
      raw.push_back(static_cast<std::uint8_t>(widenChannel(colour.green)));
      raw.push_back(static_cast<std::uint8_t>(widenChannel(colour.blue)));
    }
  }

  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  appendBigEndian(header, static_cast<std::uint32_t>(outWidth));
  appendBigEndian(header, static_cast<std::uint32_t>(outHeight));
  header.insert(header.end(),
                {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, adaptive filters, no interlace
  // The order is fixed by the format: the header first, the end mark last.
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", zlibStored(raw));
  appendChunk(png, "IEND", {});
  return png;
}

bool writePng(const Framebuffer& frame, const std::filesystem::path& path, int scale) {
  const auto png = encodePng(frame, scale);
  // Binary mode keeps bytes that happen to equal a newline from being translated on platforms that
  // do so.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

}  // namespace korva
