// The check of a WebSocket's Origin against the host's own names.
#include "platform/websocket/page_origins.h"

#include <algorithm>
#include <cctype>

namespace korva {
namespace {

std::string lowerCase(std::string_view text) {
  std::string lower{text};
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

struct Origin {
  std::string scheme;
  std::string name;  // lower case; an IPv6 address keeps its brackets
};

bool digitsOnly(std::string_view text) {
  return !text.empty() && text.size() <= 5 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "scheme://name[:port]" and nothing more, as browsers send it; anything else is none.
std::optional<Origin> parseOrigin(std::string_view text) {
  const std::size_t mark = text.find("://");
  if (mark == std::string_view::npos) return std::nullopt;
  Origin origin{lowerCase(text.substr(0, mark)), {}};
  std::string_view rest = text.substr(mark + 3);
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    origin.name = lowerCase(rest.substr(0, close + 1));
    rest.remove_prefix(close + 1);
  } else {
    const std::size_t colon = rest.find(':');
    origin.name = lowerCase(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon);
  }
  if (!rest.empty() && !(rest.front() == ':' && digitsOnly(rest.substr(1)))) return std::nullopt;
  const bool plainName =
      !origin.name.empty() &&
      std::all_of(origin.name.begin(), origin.name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == '[' || c == ']' || c == ':';
      });
  if (!plainName) return std::nullopt;
  return origin;
}

// 127.0.0.0/8 in dotted form, with four parts of at most three digits each.
bool loopbackIpv4(std::string_view name) {
  int parts = 0;
  std::size_t at = 0;
  while (at <= name.size()) {
    const std::size_t dot = std::min(name.find('.', at), name.size());
    const std::string_view part = name.substr(at, dot - at);
    if (part.empty() || part.size() > 3 || !digitsOnly(part) ||
        std::stoi(std::string{part}) > 255) {
      return false;
    }
    if (parts == 0 && part != "127") return false;
    ++parts;
    at = dot + 1;
  }
  return parts == 4;
}

bool loopback(std::string_view name) {
  return name == "localhost" || name.ends_with(".localhost") || name == "[::1]" ||
         loopbackIpv4(name);
}

}  // namespace

bool fromOwnPage(std::optional<std::string_view> originText, const PageOrigins& own, bool secure) {
  if (!originText) return true;
  const auto origin = parseOrigin(*originText);
  if (!origin) return false;
  if (origin->scheme != "http" && origin->scheme != "https") return false;
  if (own.name && origin->name == lowerCase(*own.name)) return true;
  if (origin->scheme != (secure ? "https" : "http")) return false;
  if (loopback(origin->name)) return true;
  return std::any_of(own.addresses.begin(), own.addresses.end(), [&](const std::string& address) {
    return lowerCase(address) == origin->name;
  });
}

}  // namespace korva
