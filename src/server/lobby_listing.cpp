// The lobby's listing, written as JSON.
#include "server/lobby_listing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "net/join_code.h"

namespace korva {
namespace {

// A JSON string of any text: quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

struct Row {
  std::string code;
  std::string link;
  std::string region;
  int machines = 0;
  long waited = 0;
};

const char* standingWord(DirectoryStanding standing) {
  switch (standing) {
    case DirectoryStanding::Shared:
      return "shared";
    case DirectoryStanding::OutOfReach:
      return "out of reach";
    case DirectoryStanding::None:
      break;
  }
  return "none";
}

}  // namespace

LobbyListing::LobbyListing(std::shared_ptr<const WebAnswers> next) : next_(std::move(next)) {
  update({}, "", DirectoryStanding::None, "", std::nullopt);
}

void LobbyListing::update(const ServerEntry& entry, const std::string& region,
                          DirectoryStanding standing, const std::string& serverId,
                          const std::optional<DirectoryListing>& listing) {
  std::vector<Row> rows;
  for (const WaitingSession& session : entry.waiting) {
    const std::string code = joinCodeText(session.code);
    rows.push_back({code, entry.linkBase + "/#" + code, region, session.machines,
                    std::lround(session.waitedSeconds)});
  }
  if (standing == DirectoryStanding::Shared && listing) {
    for (const ListedSession& session : listing->sessions) {
      if (session.serverId == serverId) continue;
      rows.push_back({session.code, session.linkBase + "/#" + session.code, session.region,
                      session.machines, static_cast<long>(session.waited.count() / 1000)});
    }
  }
  // As quick play takes them: the most machines first, then the longest waiting.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.machines != b.machines) return a.machines > b.machines;
    return a.waited > b.waited;
  });
  if (rows.size() > DirectoryListing::kMostSessions) rows.resize(DirectoryListing::kMostSessions);
  std::string text = "{\"directory\":" + quoted(standingWord(standing)) + ",\"sessions\":[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    text += std::string{i == 0 ? "" : ","} + "{\"code\":" + quoted(row.code) +
            ",\"link\":" + quoted(row.link) + ",\"region\":" + quoted(row.region) +
            ",\"machines\":" + std::to_string(row.machines) +
            ",\"waited\":" + std::to_string(row.waited) + "}";
  }
  text += "]}\n";
  std::lock_guard hold(lock_);
  text_ = std::move(text);
}

std::string LobbyListing::text() const {
  std::lock_guard hold(lock_);
  return text_;
}

std::optional<WebAnswer> LobbyListing::answer(std::string_view path) const {
  if (path == kPath) return WebAnswer{200, text(), "application/json"};
  return next_ ? next_->answer(path) : std::nullopt;
}

}  // namespace korva
