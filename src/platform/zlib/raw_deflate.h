// Raw deflate (RFC 1951, no zlib or gzip wrapper) and its CRC-32, through zlib: the only code
// that sees zlib. The browser's CompressionStream('deflate-raw') speaks the same stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korva {

// At zlib's best compression: a link is made once and carried many times.
std::vector<std::uint8_t> deflateRaw(std::span<const std::uint8_t> bytes);

enum class InflateEnding {
  Whole,     // the stream ended where its bytes did, having given exactly the bytes asked for
  CutShort,  // the bytes ended before the stream did
  Damaged,   // no deflate stream, one with more after its end, or one giving another count
};

struct InflateResult {
  InflateEnding ending = InflateEnding::Damaged;
  std::vector<std::uint8_t> bytes;  // when Whole
};

// What a raw deflate stream gives, expected to be `size` bytes. It stops as soon as the stream
// would give more, so no stream can make it take more memory than that.
InflateResult inflateRaw(std::span<const std::uint8_t> stream, std::size_t size);

// CRC-32 as zlib, PNG and gzip have it (the reflected polynomial 0xEDB88320).
std::uint32_t crc32Of(std::span<const std::uint8_t> bytes);

}  // namespace korva
