// A session's own game on the server, on a thread of its own: it follows the session from a
// copy of the session's confirmed log, which the session's thread brings up to date in batches,
// and hands back its checks and its rounds' lines. The session never waits for it; it waits
// only for the log. It keeps the session's recording when given a file.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "net/confirmed_log.h"
#include "net/wire.h"
#include "platform/clock.h"

namespace korva {

struct FollowerSetup {
  std::vector<std::filesystem::path> glyphFolders;
  std::string gameVersion;
  // The session's recording, when kept; none: it is not.
  std::optional<std::filesystem::path> recording;
};

class SessionFollower {
 public:
  // What the session's log has new, handed over together at most this often (a round's start
  // or end at once), so the game wakes a few times a second, not at every step.
  static constexpr Duration kHandEvery = std::chrono::milliseconds{40};

  explicit SessionFollower(FollowerSetup setup);
  // Ends the session where the game stands if it has not ended, and waits for the game (its
  // recording written).
  ~SessionFollower();
  SessionFollower(const SessionFollower&) = delete;
  SessionFollower& operator=(const SessionFollower&) = delete;

  // Brings the game's copy of the log up to `log` as the session's thread knows it at `now`.
  void follow(const ConfirmedLog& log, Instant now);
  // The session has ended: the game plays what it was handed and ends where it then stands.
  void end(const std::string& why);
  // Waits for the game to end, once the session has.
  void join();

  // What the game has said since the last call: its checks, its rounds' lines (a round it was
  // stopped inside too), and anything else worth a line in the server's log.
  std::vector<Check> takeChecks();
  std::vector<std::string> takeLines();
  std::vector<std::string> takeNotes();
  // Whether the game has ended.
  bool finished() const;

 private:
  // A step of a round confirmed with its inputs, or with none up to `through`.
  struct Marked {
    std::uint32_t round = 0;
    long step = 0;
    StepInputs inputs;
  };
  struct Through {
    std::uint32_t round = 0;
    long through = 0;
  };
  struct WaitsOver {
    std::uint32_t wait = 0;
  };
  using News = std::variant<TitleOver, Start, Marked, Through, WaitsOver>;
  class LogWaits;

  void hand(bool now);
  void run(const FollowerSetup& setup);
  // On the game's thread: waits until there is news, and writes it into the game's log. Throws
  // NetworkBrokeOff once the session has ended and no news is left.
  void waitForNews(ConfirmedLog& log);

  // The session's thread's: how far the log was told, and what waits to be handed.
  struct Told {
    bool title = false;
    std::uint32_t rounds = 0;
    std::size_t marked = 0;  // of the latest round told
    long through = 0;        // of the latest round told
    std::int64_t waits = -1;
  } told_;
  std::vector<News> unhanded_;
  bool structural_ = false;  // among what waits: a title's end, a round's start, a wait's end
  std::optional<Instant> handedAt_;

  mutable std::mutex lock_;
  std::condition_variable handed_;
  std::deque<News> news_;
  std::optional<std::string> ended_;
  std::vector<Check> checks_;
  std::vector<std::string> lines_;
  std::vector<std::string> notes_;
  bool finished_ = false;
  std::thread game_;
};

}  // namespace korva
