// One connection to a Redis store through hiredis: connected with a time limit, logged in,
// commands and Lua scripts sent with a time limit on each, and every failure told as the
// directory's: out of reach (it may come back) or refused (its password or user is wrong).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/directory_address.h"

struct redisContext;

namespace korva {

// A reply as Redis gives it: a number, a text, nothing, an error's text, or a list of replies.
struct RedisReply {
  enum class Kind { Nil, Integer, Text, Error, List };
  Kind kind = Kind::Nil;
  std::int64_t integer = 0;
  std::string text;
  std::vector<RedisReply> items;
};

// A Lua script, kept for the program's life: each link loads it into the store once and then
// runs it by the digest the store gave it.
struct RedisScript {
  std::string_view source;
};

class RedisLink {
 public:
  // Connects and logs in; throws DirectoryOutOfReach or DirectoryRefused, naming the address as
  // `address.shown()` does.
  RedisLink(const DirectoryAddress& address, std::chrono::milliseconds timeout);
  ~RedisLink();
  RedisLink(const RedisLink&) = delete;
  RedisLink& operator=(const RedisLink&) = delete;

  // Throws DirectoryOutOfReach when the store is lost or answers with an error; once lost, the
  // link stays lost.
  RedisReply command(const std::vector<std::string>& words);
  RedisReply run(const RedisScript& script, const std::vector<std::string>& arguments);

 private:
  // Any reply, errors included.
  RedisReply send(const std::vector<std::string>& words);
  [[noreturn]] void failed(const std::string& error) const;

  std::string shown_;
  redisContext* context_ = nullptr;
  bool lost_ = false;
  std::map<const char*, std::string> digests_;
};

}  // namespace korva
