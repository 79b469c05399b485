// A session's own game on the server, on a thread of its own: the session hands it what every
// machine has confirmed, in batches, and takes back its checks and its rounds' lines. The
// session never waits for it; it waits only for the session. It keeps the session's recording
// when it is given a file.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/follower.h"
#include "net/wire.h"

namespace korva {

struct FollowerSetup {
  std::vector<std::filesystem::path> glyphFolders;
  std::string gameVersion;
  // The session's recording, when kept; none: it is not.
  std::optional<std::filesystem::path> recording;
};

class SessionFollower final : private ConfirmedFeed {
 public:
  explicit SessionFollower(FollowerSetup setup);
  // Ends the feed if the session has not, and waits for the game to end where it stands (its
  // recording written).
  ~SessionFollower() override;
  SessionFollower(const SessionFollower&) = delete;
  SessionFollower& operator=(const SessionFollower&) = delete;

  // What the session agreed, in its order; handed to the game at the next hand().
  void tell(Followed item);
  // Hands the game what was told since the last time, waking it if it waits.
  void hand();

  // What the game has said since the last call: its checks, its rounds' lines, and anything
  // else worth a line in the server's log (a recording that cannot be written).
  std::vector<Check> takeChecks();
  std::vector<std::string> takeLines();
  std::vector<std::string> takeNotes();
  // Whether the game has ended (the feed's end reached, or it could not go on).
  bool finished() const;

 private:
  Followed next() override;
  void run(const FollowerSetup& setup);

  std::vector<Followed> told_;  // the session's thread's, until handed
  mutable std::mutex lock_;
  std::condition_variable handed_;
  std::deque<Followed> feed_;
  bool fed_ = false;  // the feed's end is among what was handed
  std::vector<Check> checks_;
  std::vector<std::string> lines_;
  std::vector<std::string> notes_;
  bool finished_ = false;
  std::thread game_;
};

}  // namespace korva
