// Keeping replays in memory, and reading their names.
#include "platform/kept_replays.h"

#include <cstdint>
#include <utility>

#include "platform/system_random.h"

namespace korva {
namespace {

// The join code's: letters that are hard to misread, 5 bits each.
constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

}  // namespace

ReplayName ReplayName::drawn() {
  // Twelve letters from each of two words: 60 of each word's 64 bits.
  std::string text;
  while (text.size() < kLetters) {
    std::uint64_t word = systemRandomWord();
    for (std::size_t letter = 0; letter < kLetters / 2; ++letter, word >>= 5) {
      text += kAlphabet[word & 31];
    }
  }
  return ReplayName{std::move(text)};
}

std::optional<ReplayName> ReplayName::read(std::string_view text) {
  if (text.size() != kLetters) return std::nullopt;
  for (const char c : text) {
    if (kAlphabet.find(c) == std::string_view::npos) return std::nullopt;
  }
  return ReplayName{std::string{text}};
}

KeptReplayPath keptReplayPath(std::string_view path) {
  if (!path.starts_with(kKeptReplayPrefix)) return {};
  auto name = ReplayName::read(path.substr(kKeptReplayPrefix.size()));
  if (!name) return {.kind = KeptReplayPath::Kind::NoName, .name = std::nullopt};
  return {.kind = KeptReplayPath::Kind::Named, .name = std::move(name)};
}

KeptReplays::KeptReplays(KeptReplayLimits limits, Now now)
    : limits_(limits), now_(std::move(now)) {}

Instant KeptReplays::now() const {
  if (now_) return now_();
  return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

bool KeptReplays::keep(const ReplayName& name, std::string recording) {
  const Instant at = now();
  std::lock_guard lock(mutex_);
  dropExpired(at);
  if (const auto held = byName_.find(name); held != byName_.end()) drop(held->second);
  const std::size_t cost = costOf(recording);
  if (cost > limits_.mostBytes) return false;
  while (bytes_ + cost > limits_.mostBytes) drop(entries_.begin());
  entries_.push_back(
      {name, std::make_shared<const std::string>(std::move(recording)), at + limits_.keptFor});
  byName_.emplace(name, std::prev(entries_.end()));
  bytes_ += cost;
  return true;
}

std::shared_ptr<const std::string> KeptReplays::find(const ReplayName& name) const {
  const Instant at = now();
  std::lock_guard lock(mutex_);
  dropExpired(at);
  const auto held = byName_.find(name);
  if (held == byName_.end()) return nullptr;
  return held->second->recording;
}

std::size_t KeptReplays::count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::size_t KeptReplays::bytesHeld() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

void KeptReplays::dropExpired(Instant at) const {
  // Every entry is kept for the same time from its last writing, so the list's order is also
  // the order in which their times run out.
  while (!entries_.empty() && entries_.front().keptUntil <= at) drop(entries_.begin());
}

void KeptReplays::drop(Entries::iterator entry) const {
  bytes_ -= costOf(*entry->recording);
  byName_.erase(entry->name);
  entries_.erase(entry);
}

}  // namespace korva
