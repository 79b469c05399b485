// Raw deflate and CRC-32 through zlib.
#include "platform/zlib/raw_deflate.h"

#include <zlib.h>

#include <climits>
#include <stdexcept>

namespace korva {
namespace {

// zlib's window bits, negative for a stream with no header or trailer.
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;

// zlib counts in uInt; what goes through here is far smaller (a recording, a link).
constexpr std::size_t kLargestCount = UINT_MAX - 1;

Bytef* input(std::span<const std::uint8_t> bytes) {
  // zlib's next_in is not const in its older interface, but it never writes through it.
  return const_cast<Bytef*>(reinterpret_cast<const Bytef*>(bytes.data()));
}

}  // namespace

std::vector<std::uint8_t> deflateRaw(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kLargestCount / 2) throw std::length_error("too much to compress at once");
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kRawWindowBits, kMemoryLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib cannot compress: out of memory");
  }
  // deflateBound is room for any input: one call finishes the stream.
  std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(bytes.size())));
  stream.next_in = input(bytes);
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("zlib cannot compress");
  return out;
}

InflateResult inflateRaw(std::span<const std::uint8_t> stream, std::size_t size) {
  if (stream.size() > kLargestCount || size > kLargestCount) return {};
  z_stream inflater{};
  if (inflateInit2(&inflater, kRawWindowBits) != Z_OK) {
    throw std::runtime_error("zlib cannot decompress: out of memory");
  }
  // One byte more than asked for, so that a stream that would give more fills it and is caught.
  InflateResult result;
  result.bytes.resize(size + 1);
  inflater.next_in = input(stream);
  inflater.avail_in = static_cast<uInt>(stream.size());
  inflater.next_out = result.bytes.data();
  inflater.avail_out = static_cast<uInt>(result.bytes.size());
  const int status = inflate(&inflater, Z_FINISH);
  if (status == Z_STREAM_END) {
    if (inflater.total_out == size && inflater.avail_in == 0) result.ending = InflateEnding::Whole;
  } else if (status == Z_BUF_ERROR && inflater.avail_in == 0 && inflater.avail_out > 0) {
    // All of it taken, room to spare, and the stream not at its end: it goes on past its bytes.
    result.ending = InflateEnding::CutShort;
  }
  inflateEnd(&inflater);
  if (result.ending == InflateEnding::Whole) {
    result.bytes.resize(size);
  } else {
    result.bytes.clear();
  }
  return result;
}

std::uint32_t crc32Of(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kLargestCount) throw std::length_error("too much to check at once");
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size()));
  return static_cast<std::uint32_t>(crc);
}

}  // namespace korva
