// Answers a program gives on its web side for paths that are no file of the page's: what a fleet
// manager or a load balancer asks of a server (is it alive, is it ready). They are asked on the
// web side's own thread, so whoever keeps them keeps them safe to read from there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korva {

struct WebAnswer {
  unsigned status = 200;
  std::string body;
  std::string contentType = "text/plain; charset=utf-8";
};

class WebAnswers {
 public:
  virtual ~WebAnswers() = default;
  // The answer for a GET or HEAD of `path` (without its query); none for a path it does not
  // answer, which the page's files then do.
  virtual std::optional<WebAnswer> answer(std::string_view path) const = 0;
};

}  // namespace korva
