// The lobby's list of public sessions waiting, as a server's page asks for it (GET /sessions, in
// JSON): the server's own, and on a server of a fleet those of every server in its directory,
// each with its server's region and the link that joins it there; and whether the directory is
// shared, out of reach (the list is then this server's own), or there is none. Made on the
// server's thread, answered on the web side's.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/directory.h"
#include "platform/web_answers.h"
#include "server/session_placement.h"

namespace korva {

enum class DirectoryStanding { None, Shared, OutOfReach };

class LobbyListing final : public WebAnswers {
 public:
  static constexpr std::string_view kPath = "/sessions";

  // Paths other than the listing's go to `next` (the server's probes), when there is one.
  explicit LobbyListing(std::shared_ptr<const WebAnswers> next = nullptr);

  // This server's waiting sessions as `entry` has them, in its `region`; and, from a shared
  // directory's last listing, every other server's (the entry of `serverId` is this one's).
  void update(const ServerEntry& entry, const std::string& region, DirectoryStanding standing,
              const std::string& serverId, const std::optional<DirectoryListing>& listing);

  std::string text() const;
  std::optional<WebAnswer> answer(std::string_view path) const override;

 private:
  std::shared_ptr<const WebAnswers> next_;
  mutable std::mutex lock_;
  std::string text_;
};

}  // namespace korva
