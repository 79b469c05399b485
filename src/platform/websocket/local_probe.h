// A server on this machine asked for one of its answers, as `korva --health` asks it: an HTTP
// GET of a path on 127.0.0.1, over TLS (its certificate not checked: it is this machine's own
// server) when the server speaks nothing else, all within a time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace korva {

struct LocalProbeReply {
  unsigned status = 0;  // 0: no answer; `error` says why
  std::string body;
  std::string error;
};

LocalProbeReply askLocalServer(std::uint16_t port, std::string_view path,
                               std::chrono::milliseconds limit);

}  // namespace korva
