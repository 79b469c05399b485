// The recordings a host keeps in memory for a while, each under a name nobody can guess, for the
// short links it gives out (/replay/NAME on its web side): kept for a stated time after each was
// last written, within a stated number of bytes in all, the oldest dropped first. The game writes
// them on its thread; the web side reads them on its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace korva {

// A kept replay's name: 24 letters of the join code's alphabet (digits and capitals without I,
// L, O and U), 120 random bits from the system's random source, so that guessing one is hopeless
// whatever number a host keeps.
class ReplayName {
 public:
  static constexpr std::size_t kLetters = 24;

  // A fresh name. Throws std::runtime_error when the system has no random source to give.
  static ReplayName drawn();
  // Exactly kLetters letters of the alphabet, in capitals; nothing for anything else.
  static std::optional<ReplayName> read(std::string_view text);

  const std::string& text() const { return text_; }
  // Written out: the page's C++ library has no <=> for strings.
  friend bool operator==(const ReplayName& a, const ReplayName& b) { return a.text_ == b.text_; }
  friend bool operator<(const ReplayName& a, const ReplayName& b) { return a.text_ < b.text_; }

 private:
  explicit ReplayName(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// The short links' paths: "/replay/NAME".
inline constexpr std::string_view kKeptReplayPrefix = "/replay/";

// What a request's path (its query already cut off) asks of the kept replays: nothing (a path
// outside /replay/), a path under /replay/ that names no replay as the host writes names (too
// long or short, another alphabet, a dot, a slash, an escape), or a replay by its name.
struct KeptReplayPath {
  enum class Kind { Elsewhere, NoName, Named } kind = Kind::Elsewhere;
  std::optional<ReplayName> name;
};
KeptReplayPath keptReplayPath(std::string_view path);

struct KeptReplayLimits {
  // How long a replay is kept after it was last written.
  std::chrono::seconds keptFor = std::chrono::minutes{30};
  // What all kept replays may hold together, each counted as its bytes and kEntryCost more.
  std::size_t mostBytes = std::size_t{64} * 1024 * 1024;
  // What keeping one costs beside its bytes (its name, its place in the lists), so that a flood
  // of tiny recordings is bounded too.
  static constexpr std::size_t kEntryCost = 256;
};

class KeptReplays {
 public:
  using Now = std::function<Instant()>;

  // `now` tells the time the limits are counted on: the steady clock unless a test gives its own.
  explicit KeptReplays(KeptReplayLimits limits = {}, Now now = {});
  KeptReplays(const KeptReplays&) = delete;
  KeptReplays& operator=(const KeptReplays&) = delete;

  const KeptReplayLimits& limits() const { return limits_; }

  // Keeps `recording` under `name`, in place of what the name held, from now for the kept time;
  // replays kept longest ago are dropped until it fits. One larger than all the bytes allowed is
  // not kept, and what the name held goes with it. Returns whether it is kept.
  bool keep(const ReplayName& name, std::string recording);
  // The recording kept under `name`, or nothing once its time is over or it was dropped (or
  // never kept). The bytes stay whole for whoever holds them, whatever is kept after.
  std::shared_ptr<const std::string> find(const ReplayName& name) const;

  // Replays kept now, and the bytes they count for (kEntryCost each included).
  std::size_t count() const;
  std::size_t bytesHeld() const;

 private:
  struct Entry {
    ReplayName name;
    std::shared_ptr<const std::string> recording;
    Instant keptUntil;
  };
  using Entries = std::list<Entry>;  // longest kept first

  Instant now() const;
  void dropExpired(Instant now) const;
  void drop(Entries::iterator entry) const;
  static std::size_t costOf(const std::string& recording) {
    return recording.size() + KeptReplayLimits::kEntryCost;
  }

  KeptReplayLimits limits_;
  Now now_;
  mutable std::mutex mutex_;
  mutable Entries entries_;
  mutable std::map<ReplayName, Entries::iterator> byName_;
  mutable std::size_t bytes_ = 0;
};

}  // namespace korva
