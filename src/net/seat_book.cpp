// The host's places and their tokens.
#include "net/seat_book.h"

#include <algorithm>
#include <utility>

#include "platform/system_random.h"

namespace korva {

SeatToken newSeatToken() {
  SeatToken token;
  for (std::size_t at = 0; at < token.bytes.size(); at += 8) {
    const std::uint64_t word = systemRandomWord();
    for (std::size_t i = 0; i < 8 && at + i < token.bytes.size(); ++i) {
      token.bytes[at + i] = static_cast<std::uint8_t>(word >> (8 * i));
    }
  }
  return token;
}

bool sameToken(const SeatToken& a, const SeatToken& b) {
  std::uint8_t differ = 0;
  for (std::size_t i = 0; i < a.bytes.size(); ++i) {
    differ = static_cast<std::uint8_t>(differ | (a.bytes[i] ^ b.bytes[i]));
  }
  return differ == 0;
}

namespace {
constexpr std::string_view kHexDigits = "0123456789abcdef";
}  // namespace

std::string seatTokenText(const SeatToken& token) {
  std::string text;
  for (const std::uint8_t b : token.bytes) {
    text += kHexDigits[b >> 4];
    text += kHexDigits[b & 15];
  }
  return text;
}

std::optional<SeatToken> parseSeatToken(std::string_view text) {
  if (text.size() != 2 * kSeatTokenBytes) return std::nullopt;
  SeatToken token;
  for (std::size_t i = 0; i < kSeatTokenBytes; ++i) {
    const auto high = kHexDigits.find(text[2 * i]);
    const auto low = kHexDigits.find(text[2 * i + 1]);
    if (high == std::string_view::npos || low == std::string_view::npos) return std::nullopt;
    token.bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return token;
}

SeatBook::SeatBook(TokenSource source) : source_(std::move(source)) {}

SeatBook::Entry* SeatBook::holding(Connection holder) {
  for (Entry& entry : entries_) {
    if (entry.holder == holder) return &entry;
  }
  return nullptr;
}

const SeatBook::Entry* SeatBook::holding(Connection holder) const {
  for (const Entry& entry : entries_) {
    if (entry.holder == holder) return &entry;
  }
  return nullptr;
}

SeatToken SeatBook::let(Connection holder, int machine, int kept) {
  SeatToken token = source_();
  // An all-zero token is none: a source that gave one is asked again.
  while (token.empty()) token = source_();
  entries_.push_back(Entry{token, holder, machine != 0 ? machine : kept, machine != 0, {}});
  return token;
}

void SeatBook::seat(Connection holder, int machine) {
  if (Entry* entry = holding(holder)) {
    entry->machine = machine;
    entry->seated = true;
  }
}

void SeatBook::went(Connection holder, Instant now) {
  Entry* entry = holding(holder);
  if (entry == nullptr) return;
  entry->holder.reset();
  entry->seated = false;
  entry->wentAt = now;
  // A machine that only waited, with no number kept for it, has no place to keep; its token
  // still tells that it was this session's, and lets it come again as a new machine.
}

SeatBook::Claim SeatBook::claim(const SeatToken& token, Instant now) {
  if (token.empty()) return {};
  // Every entry is looked at, so how long the search takes says nothing of the tokens.
  Entry* found = nullptr;
  for (Entry& entry : entries_) {
    if (sameToken(entry.token, token)) found = &entry;
  }
  if (found == nullptr) return {};
  Claim claim;
  claim.machine = found->machine;
  if (found->holder) {
    claim.kind = Claim::Kind::Held;
    claim.holder = *found->holder;
  } else if (found->machine != 0 && now - *found->wentAt <= kPlaceKept) {
    claim.kind = Claim::Kind::Kept;
  } else {
    claim.kind = Claim::Kind::Lapsed;
    claim.machine = 0;
  }
  // Spent: whoever gives it again is refused, and the machine is handed a fresh one.
  entries_.erase(entries_.begin() + (found - entries_.data()));
  return claim;
}

MachineSet SeatBook::kept(Instant now) const {
  MachineSet set;
  for (const Entry& entry : entries_) {
    if (entry.machine == 0 || entry.seated) continue;
    const bool waiting = entry.holder.has_value();
    const bool within = entry.wentAt && now - *entry.wentAt <= kPlaceKept;
    if (waiting || within) set.add(entry.machine);
  }
  return set;
}

int SeatBook::keptFor(Connection holder) const {
  const Entry* entry = holding(holder);
  return entry == nullptr || entry->seated ? 0 : entry->machine;
}

}  // namespace korva
