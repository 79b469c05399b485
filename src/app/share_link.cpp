// Recordings in links, both ways.
#include "app/share_link.h"

#include <array>
#include <span>
#include <vector>

#include "platform/base64url.h"
#include "platform/zlib/raw_deflate.h"
#include "replay/recording_file.h"

namespace korva {
namespace {

// The form byte, the recording's length, its CRC-32 and the stream's length. The stream's own
// length tells a link cut short from a damaged one for certain, whatever the inflater says.
constexpr std::size_t kHeaderSize = 13;

const LinkFault kCutShort{"the replay link is cut short: copy the whole link"};
const LinkFault kDamaged{"the replay link is damaged: it is not one the game made"};
const LinkFault kNoRecording{"this link holds no recording: a replay link has #replay= in it"};

void putWord(std::vector<std::uint8_t>& bytes, std::uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<std::uint8_t>(word >> shift));
}

std::uint32_t wordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < 4; ++i) word = (word << 8) | bytes[at + i];
  return word;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

bool isPageAddress(std::string_view address) {
  std::string_view rest;
  if (address.starts_with("https://")) {
    rest = address.substr(8);
  } else if (address.starts_with("http://")) {
    rest = address.substr(7);
  } else {
    return false;
  }
  if (rest.empty() || rest.front() == '/' || rest.front() == '?') return false;
  for (const char character : address) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte <= ' ' || byte == 0x7F || character == '#') return false;
  }
  return true;
}

std::string shareLink(std::string_view pageAddress, const Recording& recording) {
  const std::string text = recordingText(recording);
  std::vector<std::uint8_t> payload{kReplayLinkForm};
  putWord(payload, static_cast<std::uint32_t>(text.size()));
  putWord(payload, crc32Of(bytesOf(text)));
  const std::vector<std::uint8_t> compressed = deflateRaw(bytesOf(text));
  putWord(payload, static_cast<std::uint32_t>(compressed.size()));
  payload.insert(payload.end(), compressed.begin(), compressed.end());
  return std::string{pageAddress} + std::string{kReplayLinkMarker} + base64UrlText(payload);
}

std::variant<std::string, LinkFault> recordingTextFromLink(std::string_view link) {
  const std::size_t marker = link.find(kReplayLinkMarker);
  if (marker == std::string_view::npos) return kNoRecording;
  const std::string_view encoded = link.substr(marker + kReplayLinkMarker.size());
  // A cut can fall inside a group of four characters: it is then no whole encoding.
  if (encoded.size() % 4 == 1) return kCutShort;
  // A cut inside a group leaves bits of a byte it cut: the stream then ends short, and says so.
  const auto payload = base64UrlBytes(encoded, SpareBits::Ignored);
  if (!payload) return kDamaged;
  if (payload->size() < kHeaderSize) return kCutShort;
  if ((*payload)[0] != kReplayLinkForm) return kDamaged;
  const std::uint32_t size = wordAt(*payload, 1);
  const std::uint32_t crc = wordAt(*payload, 5);
  const std::uint32_t streamSize = wordAt(*payload, 9);
  const auto stream = std::span{*payload}.subspan(kHeaderSize);
  if (stream.size() < streamSize) return kCutShort;
  if (stream.size() > streamSize || size == 0 || size > kLargestRecordingFile) return kDamaged;
  const InflateResult inflated = inflateRaw(stream, size);
  if (inflated.ending != InflateEnding::Whole || crc32Of(inflated.bytes) != crc) return kDamaged;
  return std::string{inflated.bytes.begin(), inflated.bytes.end()};
}

}  // namespace korva
