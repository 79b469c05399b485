// The directory's calls, each a script in the store, and their answers read back.
#include "platform/redis/redis_directory.h"

#include <utility>

#include "platform/decimal_number.h"
#include "platform/redis/directory_scripts.h"
#include "platform/system_random.h"

namespace korva {
namespace {

std::string kindWord(DirectorySessionKind kind) {
  return kind == DirectorySessionKind::Public ? "public" : "private";
}

// Reads the store's answers, which only the directory's own scripts make; anything else is a
// store that is not what it should be.
class AnswerReader {
 public:
  explicit AnswerReader(std::string shown) : shown_(std::move(shown)) {}

  [[noreturn]] void odd() const {
    throw DirectoryOutOfReach("the directory at " + shown_ + " gave an answer of the wrong shape");
  }
  const std::vector<RedisReply>& list(const RedisReply& reply, std::size_t least) const {
    if (reply.kind != RedisReply::Kind::List || reply.items.size() < least) odd();
    return reply.items;
  }
  const std::string& text(const RedisReply& reply) const {
    if (reply.kind != RedisReply::Kind::Text) odd();
    return reply.text;
  }
  std::int64_t integer(const RedisReply& reply) const {
    if (reply.kind == RedisReply::Kind::Integer) return reply.integer;
    // Numbers kept in a hash come back as the text they were written as.
    if (reply.kind == RedisReply::Kind::Text) {
      const auto number = parseDecimal<std::int64_t>(reply.text, 0, INT64_MAX);
      if (number) return *number;
    }
    odd();
  }
  std::uint16_t port(const RedisReply& reply) const {
    const std::int64_t value = integer(reply);
    if (value < 1 || value > 65535) odd();
    return static_cast<std::uint16_t>(value);
  }
  int count(const RedisReply& reply) const {
    const std::int64_t value = integer(reply);
    if (value > 1000000000) odd();
    return static_cast<int>(value);
  }

 private:
  std::string shown_;
};

}  // namespace

RedisDirectory::RedisDirectory(const DirectoryAddress& address, DirectoryLifetimes lifetimes,
                               std::chrono::milliseconds timeout, std::string prefix)
    : link_(address, timeout),
      lifetimes_(lifetimes),
      prefix_(std::move(prefix)),
      shown_(address.shown()) {}

std::vector<std::string> RedisDirectory::arguments(std::initializer_list<std::string> own) const {
  std::vector<std::string> all{prefix_, std::to_string(lifetimes_.entry.count()),
                               std::to_string(lifetimes_.seatHold.count()),
                               std::to_string(lifetimes_.listing.count())};
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

std::string RedisDirectory::nonce() {
  // Unique among this connection's holds, and unlikely to meet another server's.
  static thread_local const std::uint64_t drawn = systemRandomWord();
  return std::to_string(drawn) + "-" + std::to_string(++seatsHeld_);
}

void RedisDirectory::announce(const DirectoryServer& server,
                              const std::vector<DirectorySession>& sessions,
                              const std::vector<std::string>& gone) {
  std::vector<std::string> words =
      arguments({server.id, server.linkBase, std::to_string(server.port), server.region,
                 server.gameVersion,
                 std::to_string(server.sessions), std::to_string(server.mostSessions),
                 std::to_string(server.machines), std::to_string(sessions.size())});
  for (const DirectorySession& session : sessions) {
    words.insert(words.end(), {session.code, kindWord(session.kind), session.waiting ? "1" : "0",
                               std::to_string(session.machines), std::to_string(session.revision),
                               std::to_string(session.age.count())});
  }
  words.push_back(std::to_string(gone.size()));
  words.insert(words.end(), gone.begin(), gone.end());
  link_.run(directory_scripts::announce(), words);
}

void RedisDirectory::withdraw(const std::string& serverId, const std::vector<std::string>& codes) {
  std::vector<std::string> words = arguments({serverId});
  words.insert(words.end(), codes.begin(), codes.end());
  link_.run(directory_scripts::withdraw(), words);
}

DirectoryListing RedisDirectory::listing(const std::string& gameVersion) {
  const RedisReply answer = link_.run(directory_scripts::listing(), arguments({gameVersion}));
  const AnswerReader read{shown_};
  const auto& parts = read.list(answer, 2);
  DirectoryListing listing;
  for (const RedisReply& item : read.list(parts[0], 0)) {
    const auto& s = read.list(item, 6);
    listing.servers.push_back({read.text(s[0]), read.text(s[1]), read.text(s[2]), read.count(s[3]),
                               read.count(s[4]), read.count(s[5])});
  }
  for (const RedisReply& item : read.list(parts[1], 0)) {
    const auto& s = read.list(item, 6);
    listing.sessions.push_back({read.text(s[0]), read.text(s[1]), read.text(s[2]), read.text(s[3]),
                                read.count(s[4]), std::chrono::milliseconds{read.integer(s[5])}});
  }
  return listing;
}

DirectorySeat RedisDirectory::seat(const RedisScript& script, const DirectoryAsk& ask) {
  const AnswerReader read{shown_};
  const RedisReply answer = link_.run(
      script, arguments({ask.serverId, ask.gameVersion, ask.address, nonce(), ask.newCode}));
  const auto& parts = read.list(answer, 1);
  const std::string& word = read.text(parts[0]);
  if (word == "nowhere") return {};
  if (word == "again") return {DirectorySeat::Kind::CodeTaken, ask.newCode, "", "", 0};
  if (parts.size() < 5 || (word != "waiting" && word != "new")) read.odd();
  return {word == "waiting" ? DirectorySeat::Kind::Waiting : DirectorySeat::Kind::NewSession,
          read.text(parts[1]), read.text(parts[2]), read.text(parts[3]), read.port(parts[4])};
}

DirectorySeat RedisDirectory::quickPlay(const DirectoryAsk& ask) {
  return seat(directory_scripts::quickPlay(), ask);
}

DirectorySeat RedisDirectory::newSessionElsewhere(const DirectoryAsk& ask) {
  return seat(directory_scripts::newSessionElsewhere(), ask);
}

DirectoryFind RedisDirectory::find(const std::string& serverId, const std::string& code) {
  const AnswerReader read{shown_};
  const RedisReply answer = link_.run(directory_scripts::find(), arguments({serverId, code}));
  const auto& parts = read.list(answer, 1);
  const std::string& word = read.text(parts[0]);
  if (word == "unknown") return {};
  const auto kindOf = [&](const RedisReply& reply) {
    return read.text(reply) == "private" ? DirectorySessionKind::Private
                                         : DirectorySessionKind::Public;
  };
  if (word == "kept" && parts.size() >= 2) {
    return {DirectoryFind::Kind::KeptHere, kindOf(parts[1]), "", 0};
  }
  if (word == "elsewhere" && parts.size() >= 4) {
    return {DirectoryFind::Kind::Elsewhere, kindOf(parts[1]), read.text(parts[2]),
            read.port(parts[3])};
  }
  read.odd();
}

DirectoryArrival RedisDirectory::arrive(const std::string& serverId, const std::string& code,
                                        const std::string& address, int placed,
                                        std::uint64_t revision) {
  const AnswerReader read{shown_};
  const RedisReply answer = link_.run(
      directory_scripts::arrive(),
      arguments({serverId, code, address, std::to_string(placed), std::to_string(revision)}));
  const std::string& word = read.text(answer);
  if (word == "seated") return DirectoryArrival::Seated;
  if (word == "full") return DirectoryArrival::Full;
  if (word == "unknown") return DirectoryArrival::Unknown;
  read.odd();
}

RedisDirectoryAccess::RedisDirectoryAccess(DirectoryAddress address, DirectoryLifetimes lifetimes,
                                           std::string prefix, std::chrono::milliseconds timeout)
    : address_(std::move(address)),
      lifetimes_(lifetimes),
      prefix_(std::move(prefix)),
      timeout_(timeout) {
  if (address_.secure) {
    // Said before anything is tried, not found out at the first call.
    throw DirectoryRefused(
        "the directory at " + address_.shown() +
        " is asked for over TLS (rediss://), which this build cannot do: Debian 12's hiredis "
        "(0.14) is built without TLS. Reach the store over a private network with redis://, or "
        "through a TLS tunnel on this machine (stunnel, spiped) with redis://127.0.0.1:PORT");
  }
}

std::unique_ptr<Directory> RedisDirectoryAccess::open() {
  return std::make_unique<RedisDirectory>(address_, lifetimes_, timeout_, prefix_);
}

}  // namespace korva
