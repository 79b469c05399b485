// A connection to Redis through hiredis.
#include "platform/redis/redis_link.h"

#include <hiredis/hiredis.h>
#include <sys/time.h>

#include <cstddef>
#include <utility>

#include "platform/directory.h"

namespace korva {
namespace {

timeval asTimeval(std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return tv;
}

RedisReply converted(const redisReply& reply) {
  RedisReply answer;
  switch (reply.type) {
    case REDIS_REPLY_INTEGER:
      answer.kind = RedisReply::Kind::Integer;
      answer.integer = reply.integer;
      break;
    case REDIS_REPLY_STRING:
    case REDIS_REPLY_STATUS:
      answer.kind = RedisReply::Kind::Text;
      answer.text.assign(reply.str, reply.len);
      break;
    case REDIS_REPLY_ERROR:
      answer.kind = RedisReply::Kind::Error;
      answer.text.assign(reply.str, reply.len);
      break;
    case REDIS_REPLY_ARRAY:
      answer.kind = RedisReply::Kind::List;
      answer.items.reserve(reply.elements);
      for (std::size_t i = 0; i < reply.elements; ++i) {
        answer.items.push_back(converted(*reply.element[i]));
      }
      break;
    default:
      break;
  }
  return answer;
}

bool startsWith(const std::string& text, std::string_view start) {
  return text.compare(0, start.size(), start) == 0;
}

// The store's own words for a login it will not take, or for one that is missing.
bool isLoginError(const std::string& error) {
  return startsWith(error, "WRONGPASS") || startsWith(error, "NOAUTH") ||
         startsWith(error, "NOPERM") || startsWith(error, "ERR invalid password") ||
         startsWith(error, "ERR AUTH") || startsWith(error, "ERR Client sent AUTH");
}

}  // namespace

RedisLink::RedisLink(const DirectoryAddress& address, std::chrono::milliseconds timeout)
    : shown_(address.shown()) {
  context_ = redisConnectWithTimeout(address.host.c_str(), address.port, asTimeval(timeout));
  if (context_ == nullptr) throw DirectoryOutOfReach("the directory at " + shown_ + ": no memory");
  if (context_->err != 0) {
    const std::string why = context_->errstr;
    redisFree(context_);
    context_ = nullptr;
    throw DirectoryOutOfReach("the directory at " + shown_ + " is out of reach: " + why);
  }
  redisSetTimeout(context_, asTimeval(timeout));
  redisEnableKeepAlive(context_);
  try {
    if (!address.password.empty()) {
      std::vector<std::string> login{"AUTH"};
      if (!address.user.empty()) login.push_back(address.user);
      login.push_back(address.password);
      const RedisReply answer = send(login);
      if (answer.kind == RedisReply::Kind::Error) {
        // The store's own words name the fault; they never repeat the password.
        throw DirectoryRefused("the directory at " + shown_ + " refused its login (" + answer.text +
                               "): the user or password in its address is wrong");
      }
    }
    // Asked of every store, so that one that wants a password says so at once.
    const RedisReply ping = send({"PING"});
    if (ping.kind == RedisReply::Kind::Error) {
      if (isLoginError(ping.text)) {
        throw DirectoryRefused("the directory at " + shown_ +
                               " wants a password: give it as redis://:PASSWORD@HOST:PORT");
      }
      failed(ping.text);
    }
    if (address.database != 0) command({"SELECT", std::to_string(address.database)});
  } catch (...) {
    redisFree(context_);
    context_ = nullptr;
    throw;
  }
}

RedisLink::~RedisLink() {
  if (context_ != nullptr) redisFree(context_);
}

RedisReply RedisLink::send(const std::vector<std::string>& words) {
  if (lost_) throw DirectoryOutOfReach("the directory at " + shown_ + " was lost");
  std::vector<const char*> pointers;
  std::vector<std::size_t> lengths;
  pointers.reserve(words.size());
  lengths.reserve(words.size());
  for (const std::string& word : words) {
    pointers.push_back(word.data());
    lengths.push_back(word.size());
  }
  void* raw =
      redisCommandArgv(context_, static_cast<int>(words.size()), pointers.data(), lengths.data());
  if (raw == nullptr) {
    // hiredis gives no reply when the connection failed; the context is of no further use.
    lost_ = true;
    throw DirectoryOutOfReach("the directory at " + shown_ + " was lost: " + context_->errstr);
  }
  auto* reply = static_cast<redisReply*>(raw);
  RedisReply answer = converted(*reply);
  freeReplyObject(reply);
  return answer;
}

void RedisLink::failed(const std::string& error) const {
  if (isLoginError(error)) {
    throw DirectoryRefused("the directory at " + shown_ + " refused the server: " + error);
  }
  throw DirectoryOutOfReach("the directory at " + shown_ + " answered with an error: " + error);
}

RedisReply RedisLink::command(const std::vector<std::string>& words) {
  RedisReply answer = send(words);
  if (answer.kind == RedisReply::Kind::Error) failed(answer.text);
  return answer;
}

RedisReply RedisLink::run(const RedisScript& script, const std::vector<std::string>& arguments) {
  const char* key = script.source.data();
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto digest = digests_.find(key);
    if (digest == digests_.end()) {
      const RedisReply loaded = command({"SCRIPT", "LOAD", std::string{script.source}});
      digest = digests_.emplace(key, loaded.text).first;
    }
    std::vector<std::string> words{"EVALSHA", digest->second, "0"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    RedisReply answer = send(words);
    if (answer.kind != RedisReply::Kind::Error) return answer;
    if (!startsWith(answer.text, "NOSCRIPT")) failed(answer.text);
    // The store forgot its scripts (SCRIPT FLUSH): load it again.
    digests_.erase(digest);
  }
  throw DirectoryOutOfReach("the directory at " + shown_ + " does not keep its scripts");
}

}  // namespace korva
