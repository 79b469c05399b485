// The replays a host keeps for their short links: names nobody can guess and nothing else taken
// for one, the time each is kept on a virtual clock, and the bound on their bytes with the
// oldest dropped first.
#include "platform/kept_replays.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace korva {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// A clock the test moves by hand.
struct VirtualTime {
  Instant now{};
  KeptReplays::Now source() {
    return [this] { return now; };
  }
};

TEST(ReplayName, DrawnNamesAreTheAlphabetsLettersAndNeverRepeat) {
  std::set<std::string> seen;
  // Each of the alphabet's letters turns up in every place over enough names.
  std::vector<std::set<char>> lettersAt(ReplayName::kLetters);
  for (int i = 0; i < 2000; ++i) {
    const ReplayName name = ReplayName::drawn();
    ASSERT_EQ(name.text().size(), ReplayName::kLetters);
    for (std::size_t at = 0; at < name.text().size(); ++at) {
      ASSERT_NE(kAlphabet.find(name.text()[at]), std::string_view::npos) << name.text();
      lettersAt[at].insert(name.text()[at]);
    }
    EXPECT_TRUE(seen.insert(name.text()).second) << "drawn twice: " << name.text();
    const auto again = ReplayName::read(name.text());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, name);
  }
  for (std::size_t at = 0; at < lettersAt.size(); ++at) {
    EXPECT_EQ(lettersAt[at].size(), kAlphabet.size()) << "letter " << at;
  }
}

TEST(KeptReplayPath, OnlyAWholeNameOfTheAlphabetNamesAReplay) {
  const std::string good = "K7QMX9RTBH0123456789ABCD";
  using Kind = KeptReplayPath::Kind;
  struct Case {
    std::string path;
    Kind kind;
  };
  const std::vector<Case> cases{
      {"/replay/" + good, Kind::Named},
      {"/replay/ZZZZZZZZZZZZZZZZZZZZZZZZ", Kind::Named},
      {"/replay/000000000000000000000000", Kind::Named},
      // Not under /replay/ at all: the page's files answer those.
      {"/", Kind::Elsewhere},
      {"/index.html", Kind::Elsewhere},
      {"/replay", Kind::Elsewhere},
      {"/replays/" + good, Kind::Elsewhere},
      {"/Replay/" + good, Kind::Elsewhere},
      {"//replay/" + good, Kind::Elsewhere},
      // Under /replay/, and no name: never looked up anywhere.
      {"/replay/", Kind::NoName},
      {"/replay/" + good.substr(1), Kind::NoName},
      {"/replay/" + good + "0", Kind::NoName},
      {"/replay/" + std::string(10000, 'A'), Kind::NoName},
      {"/replay/k7qmx9rtbh0123456789abcd", Kind::NoName},
      {"/replay/K7QMX9RTBH0123456789ABCI", Kind::NoName},
      {"/replay/K7QMX9RTBH0123456789ABCL", Kind::NoName},
      {"/replay/K7QMX9RTBH0123456789ABCO", Kind::NoName},
      {"/replay/K7QMX9RTBH0123456789ABCU", Kind::NoName},
      {"/replay/K7QMX-9RTBH-0123456789ABC", Kind::NoName},
      {"/replay/" + good + "/", Kind::NoName},
      {"/replay/" + good + ".korva", Kind::NoName},
      {"/replay//" + good, Kind::NoName},
      {"/replay/../index.html", Kind::NoName},
      {"/replay/../../../../etc/passwd", Kind::NoName},
      {"/replay/%2e%2e/index.html", Kind::NoName},
      {"/replay/K7QMX9RTBH0123456789ABC%41", Kind::NoName},
      {"/replay/" + good.substr(0, 23) + std::string{"\0", 1}, Kind::NoName},
      {"/replay/" + good.substr(0, 22) + "\xc3\x89", Kind::NoName},
      {"/replay/ K7QMX9RTBH0123456789ABC", Kind::NoName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const KeptReplayPath path = keptReplayPath(c.path);
    EXPECT_EQ(path.kind, c.kind);
    EXPECT_EQ(path.name.has_value(), c.kind == Kind::Named);
    if (path.name) {
      EXPECT_EQ("/replay/" + path.name->text(), c.path);
    }
  }
}

TEST(KeptReplays, AReplayIsKeptForItsTimeFromItsLastWriting) {
  VirtualTime time;
  KeptReplays kept({.keptFor = 30min}, time.source());
  const ReplayName name = ReplayName::drawn();
  EXPECT_EQ(kept.find(name), nullptr);
  ASSERT_TRUE(kept.keep(name, "round 1"));
  time.now += 29min + 59s;
  ASSERT_NE(kept.find(name), nullptr);
  EXPECT_EQ(*kept.find(name), "round 1");
  // Written again (the next round's end): kept from then on.
  ASSERT_TRUE(kept.keep(name, "round 1\nround 2"));
  time.now += 29min + 59s;
  ASSERT_NE(kept.find(name), nullptr);
  EXPECT_EQ(*kept.find(name), "round 1\nround 2");
  time.now += 1s;
  EXPECT_EQ(kept.find(name), nullptr);
  EXPECT_EQ(kept.count(), 0u);
  EXPECT_EQ(kept.bytesHeld(), 0u);
}

TEST(KeptReplays, EachReplaysTimeRunsOutOnItsOwn) {
  VirtualTime time;
  KeptReplays kept({.keptFor = 10min}, time.source());
  const ReplayName first = ReplayName::drawn(), second = ReplayName::drawn();
  kept.keep(first, "first");
  time.now += 4min;
  kept.keep(second, "second");
  time.now += 6min;
  EXPECT_EQ(kept.find(first), nullptr);
  ASSERT_NE(kept.find(second), nullptr);
  time.now += 3min + 59s;
  EXPECT_NE(kept.find(second), nullptr);
  time.now += 1s;
  EXPECT_EQ(kept.find(second), nullptr);
}

TEST(KeptReplays, TheBytesStayWithinTheBoundTheOldestDroppedFirst) {
  VirtualTime time;
  const std::size_t each = 1000;
  const std::size_t cost = each + KeptReplayLimits::kEntryCost;
  KeptReplays kept({.keptFor = 30min, .mostBytes = 5 * cost}, time.source());
  std::vector<ReplayName> names;
  for (int i = 0; i < 8; ++i) {
    names.push_back(ReplayName::drawn());
    time.now += 1s;
    ASSERT_TRUE(kept.keep(names.back(), std::string(each, static_cast<char>('a' + i))));
    EXPECT_LE(kept.bytesHeld(), 5 * cost);
  }
  EXPECT_EQ(kept.count(), 5u);
  EXPECT_EQ(kept.bytesHeld(), 5 * cost);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const auto found = kept.find(names[static_cast<std::size_t>(i)]);
    if (i < 3) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(*found, std::string(each, static_cast<char>('a' + i)));
    }
  }
  // Written again, the oldest becomes the newest: the next to go is the one after it.
  kept.keep(names[3], std::string(each, 'x'));
  kept.keep(ReplayName::drawn(), std::string(each, 'y'));
  EXPECT_NE(kept.find(names[3]), nullptr);
  EXPECT_EQ(kept.find(names[4]), nullptr);
  EXPECT_NE(kept.find(names[5]), nullptr);
  // One that needs room for two takes it from the two oldest.
  kept.keep(ReplayName::drawn(), std::string(2 * each + KeptReplayLimits::kEntryCost, 'z'));
  EXPECT_EQ(kept.find(names[5]), nullptr);
  EXPECT_EQ(kept.find(names[6]), nullptr);
  EXPECT_NE(kept.find(names[7]), nullptr);
  EXPECT_EQ(kept.bytesHeld(), 5 * cost);
}

TEST(KeptReplays, ARecordingLargerThanTheWholeBoundIsNotKeptAndTakesItsOldSelfAlong) {
  VirtualTime time;
  KeptReplays kept({.keptFor = 30min, .mostBytes = 4096}, time.source());
  const ReplayName growing = ReplayName::drawn(), other = ReplayName::drawn();
  ASSERT_TRUE(kept.keep(other, "other"));
  ASSERT_TRUE(kept.keep(growing, "round 1"));
  EXPECT_FALSE(kept.keep(growing, std::string(4096, 'r')));
  EXPECT_EQ(kept.find(growing), nullptr);
  ASSERT_NE(kept.find(other), nullptr);
  EXPECT_EQ(kept.count(), 1u);
  // Exactly the bound fits, alone.
  EXPECT_TRUE(kept.keep(growing, std::string(4096 - KeptReplayLimits::kEntryCost, 'r')));
  EXPECT_EQ(kept.find(other), nullptr);
  EXPECT_EQ(kept.bytesHeld(), 4096u);
}

TEST(KeptReplays, ManyTinyRecordingsAreBoundedByWhatEachCosts) {
  KeptReplays kept({.keptFor = 30min, .mostBytes = 100 * KeptReplayLimits::kEntryCost});
  for (int i = 0; i < 1000; ++i) kept.keep(ReplayName::drawn(), "");
  EXPECT_EQ(kept.count(), 100u);
}

TEST(KeptReplays, BytesFoundStayWholeWhateverIsKeptAfter) {
  VirtualTime time;
  KeptReplays kept({.keptFor = 1min, .mostBytes = 2048}, time.source());
  const ReplayName name = ReplayName::drawn();
  kept.keep(name, "the whole recording");
  const auto held = kept.find(name);
  ASSERT_NE(held, nullptr);
  kept.keep(name, "replaced");
  kept.keep(ReplayName::drawn(), std::string(1500, 'p'));
  time.now += 2min;
  EXPECT_EQ(kept.find(name), nullptr);
  EXPECT_EQ(*held, "the whole recording");
}

TEST(KeptReplays, ReadersOnAnotherThreadSeeEachWritingWhole) {
  KeptReplays kept({.keptFor = 30min, .mostBytes = 1 << 20});
  const ReplayName name = ReplayName::drawn();
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, seen{0};
  std::thread reader([&] {
    while (!done.load()) {
      if (const auto found = kept.find(name)) {
        ++seen;
        // Every writing is one letter, repeated as often as its number.
        const std::size_t length = found->size();
        if (length == 0 || found->find_first_not_of(found->front()) != std::string::npos ||
            static_cast<std::size_t>(found->front() - 'a' + 1) * 100 != length) {
          ++torn;
        }
      }
    }
  });
  // Until the reader has seen many writings (bounded, should the reader never be scheduled).
  for (int i = 0; i < 2000 || (seen.load() < 500 && i < 2000000); ++i) {
    const int letter = i % 26;
    kept.keep(name, std::string(static_cast<std::size_t>(letter + 1) * 100,
                                static_cast<char>('a' + letter)));
    if (i % 3 == 0) kept.keep(ReplayName::drawn(), std::string(500, '-'));
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(seen.load(), 0);
  EXPECT_LE(kept.bytesHeld(), std::size_t{1} << 20);
}

}  // namespace
}  // namespace korva
