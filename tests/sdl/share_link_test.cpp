// Recordings carried in links: every committed recording through a link and back, the link's
// own form, raw deflate's endings, damaged and cut links each refused in one line, and a
// recording too long for a link refused with its length.
#include "app/share_link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/share_run.h"
#include "platform/base64url.h"
#include "platform/zlib/raw_deflate.h"
#include "replay/recording_file.h"
#include "support/scratch_folder.h"

namespace korva {
namespace {

const std::filesystem::path kReplays{KORVA_REPLAYS_DIR};
constexpr std::string_view kPage = "https://example.org/korva/";

std::vector<std::filesystem::path> committedRecordings() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(kReplays)) {
    if (entry.path().extension() == ".korva") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

Recording readCommitted(const std::filesystem::path& file) {
  auto read = readRecordingFile(file);
  if (auto* message = std::get_if<std::string>(&read)) ADD_FAILURE() << *message;
  return std::get<Recording>(read);
}

std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

// The fault a link gives, or the empty text when it holds a recording.
std::string faultOf(std::string_view link) {
  const auto read = recordingTextFromLink(link);
  if (const auto* fault = std::get_if<LinkFault>(&read)) return fault->message;
  return {};
}

TEST(ShareLink, EveryCommittedRecordingComesBackByteForByte) {
  ASSERT_FALSE(committedRecordings().empty());
  for (const auto& file : committedRecordings()) {
    const std::string link = shareLink(kPage, readCommitted(file));
    const auto read = recordingTextFromLink(link);
    ASSERT_TRUE(std::holds_alternative<std::string>(read))
        << file << ": " << std::get<LinkFault>(read).message;
    // The file as the game wrote it, so the page reads exactly what a file replay reads.
    EXPECT_EQ(std::get<std::string>(read), fileText(file)) << file;
  }
}

TEST(ShareLink, IsThePageThenTheMarkerThenTheFormLengthsCheckAndStream) {
  const Recording recording = readCommitted(kReplays / "keys.korva");
  const std::string text = recordingText(recording);
  const std::string link = shareLink(kPage, recording);
  const std::string prefix = std::string{kPage} + "#replay=";
  ASSERT_TRUE(link.starts_with(prefix)) << link;
  const auto payload = base64UrlBytes(std::string_view{link}.substr(prefix.size()));
  ASSERT_TRUE(payload.has_value());
  ASSERT_GT(payload->size(), 13u);
  EXPECT_EQ((*payload)[0], kReplayLinkForm);
  const auto word = [&](std::size_t at) {
    return (std::uint32_t{(*payload)[at]} << 24) | (std::uint32_t{(*payload)[at + 1]} << 16) |
           (std::uint32_t{(*payload)[at + 2]} << 8) | std::uint32_t{(*payload)[at + 3]};
  };
  EXPECT_EQ(word(1), text.size());
  EXPECT_EQ(word(5), crc32Of(bytesOf(text)));
  EXPECT_EQ(word(9), payload->size() - 13);
  const InflateResult inflated =
      inflateRaw(std::span{*payload}.subspan(13), static_cast<std::size_t>(word(1)));
  ASSERT_EQ(inflated.ending, InflateEnding::Whole);
  EXPECT_EQ(inflated.bytes, bytesOf(text));
}

TEST(ShareLink, CrcIsTheUsualOne) {
  // The check value every CRC-32 (IEEE) implementation gives for these nine digits.
  EXPECT_EQ(crc32Of(bytesOf("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc32Of({}), 0u);
}

struct InflateCase {
  std::string_view name;
  std::vector<std::uint8_t> stream;
  std::size_t size;
  InflateEnding ending;
};

TEST(RawDeflate, EndsWholeOnlyWithTheWholeStreamAndTheSizeAskedFor) {
  const std::string text(5000, 'k');
  const std::vector<std::uint8_t> stream = deflateRaw(bytesOf(text));
  const auto cut = [&](std::size_t keep) {
    return std::vector<std::uint8_t>{stream.begin(), stream.begin() + static_cast<long>(keep)};
  };
  std::vector<std::uint8_t> followed = stream;
  followed.push_back(0);
  std::vector<std::uint8_t> bad = stream;
  bad[0] = 0xFF;  // block type 3, which deflate has none of
  const std::vector<InflateCase> cases{
      {"Whole", stream, text.size(), InflateEnding::Whole},
      {"AskedForFewer", stream, text.size() - 1, InflateEnding::Damaged},
      {"AskedForMore", stream, text.size() + 1, InflateEnding::Damaged},
      {"AskedForNothing", stream, 0, InflateEnding::Damaged},
      {"CutByOne", cut(stream.size() - 1), text.size(), InflateEnding::CutShort},
      {"CutToOneByte", cut(1), text.size(), InflateEnding::CutShort},
      {"Empty", {}, text.size(), InflateEnding::CutShort},
      {"FollowedByMore", followed, text.size(), InflateEnding::Damaged},
      {"NotDeflate", bad, text.size(), InflateEnding::Damaged},
  };
  for (const InflateCase& c : cases) {
    const InflateResult result = inflateRaw(c.stream, c.size);
    EXPECT_EQ(result.ending, c.ending) << c.name;
    if (c.ending == InflateEnding::Whole) {
      EXPECT_EQ(result.bytes, bytesOf(text)) << c.name;
    } else {
      EXPECT_TRUE(result.bytes.empty()) << c.name;
    }
  }
}

TEST(RawDeflate, AStreamThatGivesFarMoreStopsAtTheSizeAskedFor) {
  // Sixteen megabytes of one byte deflate to a few kilobytes; asked for a hundred, the inflater
  // stops after a hundred and one.
  const std::vector<std::uint8_t> flood(16u << 20, 'x');
  const std::vector<std::uint8_t> stream = deflateRaw(flood);
  ASSERT_LT(stream.size(), 64u * 1024u);
  const InflateResult result = inflateRaw(stream, 100);
  EXPECT_EQ(result.ending, InflateEnding::Damaged);
  EXPECT_TRUE(result.bytes.empty());
}

TEST(ShareLink, RefusesWhatIsNoReplayLink) {
  const std::string link = shareLink(kPage, readCommitted(kReplays / "keys.korva"));
  const std::string marker = std::string{kReplayLinkMarker};
  const std::string encoded = link.substr(link.find(marker) + marker.size());
  const auto payload = *base64UrlBytes(encoded);
  const auto withPayload = [&](std::vector<std::uint8_t> changed) {
    return std::string{kPage} + marker + base64UrlText(changed);
  };
  auto otherForm = payload;
  otherForm[0] = 2;
  auto otherLength = payload;
  otherLength[4] ^= 1;
  auto hugeLength = payload;
  hugeLength[1] = 0x7F;
  auto zeroLength = payload;
  zeroLength[1] = zeroLength[2] = zeroLength[3] = zeroLength[4] = 0;
  auto otherCheck = payload;
  otherCheck[8] ^= 0x80;
  auto longerStream = payload;
  longerStream[12] = static_cast<std::uint8_t>(longerStream[12] + 1);
  auto shorterStream = payload;
  shorterStream[12] = static_cast<std::uint8_t>(shorterStream[12] - 1);
  auto followed = payload;
  followed.push_back(0);
  struct Case {
    std::string_view name;
    std::string link;
    std::string_view says;
  };
  const std::vector<Case> cases{
      {"NoMarker", std::string{kPage}, "holds no recording"},
      {"AJoinLink", "http://192.0.2.7:25800/#K7QM2-X9T4B", "holds no recording"},
      {"NothingAfterTheMarker", std::string{kPage} + marker, "cut short"},
      {"HalfAHeader", withPayload({payload.begin(), payload.begin() + 5}), "cut short"},
      {"NotBase64Url", std::string{kPage} + marker + "AQAA+/==", "damaged"},
      {"APercentEscape", std::string{kPage} + marker + "AQ%41A", "damaged"},
      {"AnotherForm", withPayload(otherForm), "damaged"},
      {"AnotherLength", withPayload(otherLength), "damaged"},
      {"ALengthPastTheLargestRecording", withPayload(hugeLength), "damaged"},
      {"NoLength", withPayload(zeroLength), "damaged"},
      {"AnotherCheck", withPayload(otherCheck), "damaged"},
      {"ALongerStreamThanItHolds", withPayload(longerStream), "cut short"},
      {"AShorterStreamThanItHolds", withPayload(shorterStream), "damaged"},
      {"MoreAfterTheStream", withPayload(followed), "damaged"},
  };
  for (const Case& c : cases) {
    const std::string fault = faultOf(c.link);
    EXPECT_NE(fault.find(c.says), std::string::npos) << c.name << ": " << fault;
  }
}

// Links as they get damaged on the way: cut anywhere, a character changed, lost, doubled or
// two swapped. Each is refused with one line, whatever it is; none passes as another recording,
// since the check covers every byte the stream gives. (A change to the last character's spare
// bits alone changes no byte: that link still holds its own recording, whole.)
TEST(ShareLink, TwoThousandDamagedLinksAreEachRefusedInOneLine) {
  std::vector<std::string> links;
  for (const auto& file : committedRecordings())
    links.push_back(shareLink(kPage, readCommitted(file)));
  const std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::mt19937 random(2029);
  const auto pick = [&](std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
  };
  int cutShort = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::string& whole = links[pick(links.size())];
    const std::size_t first = whole.find(kReplayLinkMarker) + kReplayLinkMarker.size();
    const std::size_t at = first + pick(whole.size() - first);
    std::string link = whole;
    const int kind = i % 5;
    switch (kind) {
      case 0:  // cut
        link.resize(at);
        break;
      case 1: {  // a character changed to another of the alphabet
        char other = link[at];
        while (other == link[at]) other = alphabet[pick(alphabet.size())];
        link[at] = other;
        break;
      }
      case 2:  // a character lost
        link.erase(at, 1);
        break;
      case 3:  // a character doubled
        link.insert(at, 1, link[at]);
        break;
      case 4:  // two swapped, or one changed where both are alike
        if (at + 1 < link.size() && link[at] != link[at + 1]) {
          std::swap(link[at], link[at + 1]);
        } else {
          link[at] = link[at] == 'A' ? 'B' : 'A';
        }
        break;
    }
    ASSERT_NE(link, whole);
    const std::string fault = faultOf(link);
    if (fault.empty()) {
      EXPECT_EQ(std::get<std::string>(recordingTextFromLink(link)),
                std::get<std::string>(recordingTextFromLink(whole)))
          << "damage " << kind << " at " << at << " passed as another recording: " << link;
      EXPECT_EQ(at, link.size() - 1) << "damage " << kind << " passed: " << link;
      continue;
    }
    EXPECT_EQ(fault.find('\n'), std::string::npos) << fault;
    if (kind == 0) {
      EXPECT_NE(fault.find("cut short"), std::string::npos) << at << ": " << fault;
      ++cutShort;
    }
  }
  EXPECT_EQ(cutShort, 400);
}

class ShareRun : public testing::Test {
 protected:
  ScratchFolder scratch{"share"};
};

TEST_F(ShareRun, PrintsTheLinkAlone) {
  std::ostringstream out;
  std::ostringstream errors;
  const auto file = kReplays / "keys.korva";
  EXPECT_EQ(shareRecording(file.string(), kPage, out, errors), 0);
  EXPECT_EQ(errors.str(), "");
  EXPECT_EQ(out.str(), shareLink(kPage, readCommitted(file)) + "\n");
}

TEST_F(ShareRun, RefusesAFileThatIsNoRecordingAsAReplayWould) {
  const auto file = scratch / "notes.korva";
  std::ofstream(file) << "shopping list\n";
  std::ostringstream out;
  std::ostringstream errors;
  EXPECT_EQ(shareRecording(file.string(), kPage, out, errors), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(errors.str(), "korva: " + std::get<std::string>(readRecordingFile(file)) + "\n");
}

TEST_F(ShareRun, RefusesARecordingTooLongForALinkNamingItsLength) {
  // Keys at random steps with checks that look random: what a long keyed session is like.
  Recording recording;
  recording.gameVersion = "1.0.0";
  recording.seed = 7;
  recording.title = {false, 1.5};
  std::mt19937 random(7);
  const std::vector<std::string> keys{"w", "a", "s", "d", "i", "j", "k", "l"};
  for (int r = 0; r < 40; ++r) {
    RecordedRound round;
    round.steps = 3000;
    round.checksum = random();
    round.finished = true;
    round.report = WaitEnding{false, 2.25};
    for (long step = 0; step < 3000; step += 1 + static_cast<long>(random() % 20)) {
      round.keyed.push_back({step, {keys[random() % keys.size()]}, random()});
    }
    recording.rounds.push_back(std::move(round));
  }
  const auto file = scratch / "long.korva";
  std::ofstream(file, std::ios::binary) << recordingText(recording);
  const std::size_t length = shareLink(kPage, recording).size();
  ASSERT_GT(length, kLongestShareLink);
  std::ostringstream out;
  std::ostringstream errors;
  EXPECT_EQ(shareRecording(file.string(), kPage, out, errors), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(errors.str().find("its link would be " + std::to_string(length) + " characters"),
            std::string::npos)
      << errors.str();
  EXPECT_NE(errors.str().find(std::to_string(kLongestShareLink)), std::string::npos);
}

}  // namespace
}  // namespace korva
