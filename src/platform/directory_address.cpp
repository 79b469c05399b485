// Reading the directory's address.
#include "platform/directory_address.h"

#include <optional>

#include "platform/decimal_number.h"

namespace korva {
namespace {

constexpr std::string_view kPlain = "redis://";
constexpr std::string_view kSecure = "rediss://";
constexpr std::string_view kForm = "redis://[:PASSWORD@]HOST:PORT (or rediss://)";
// Redis keeps 16 databases unless told more; a server is told which by number.
constexpr int kMostDatabase = 1 << 20;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A user or password written with %XX for the characters an address cannot hold as they are.
std::optional<std::string> percentDecoded(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

bool isHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

std::string mistake(const std::string& what) {
  return "the directory's address " + what + ": it is written " + std::string{kForm};
}

}  // namespace

std::string DirectoryAddress::shown() const {
  std::string text{secure ? kSecure : kPlain};
  if (!user.empty() || !password.empty()) {
    text += user;
    if (!password.empty()) text += ":***";
    text += "@";
  }
  text += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  text += ":" + std::to_string(port);
  if (database != 0) text += "/" + std::to_string(database);
  return text;
}

void hidePassword(char* text) {
  const std::string_view whole{text};
  if (!whole.starts_with(kPlain) && !whole.starts_with(kSecure)) return;
  const std::size_t start = whole.find("//") + 2;
  const std::size_t at = whole.rfind('@');
  if (at == std::string_view::npos || at < start) return;
  const std::size_t colon = whole.find(':', start);
  if (colon == std::string_view::npos || colon > at) return;
  for (std::size_t i = colon + 1; i < at; ++i) text[i] = '*';
}

std::variant<DirectoryAddress, std::string> readDirectoryAddress(std::string_view text) {
  DirectoryAddress address;
  if (text.starts_with(kSecure)) {
    address.secure = true;
    text.remove_prefix(kSecure.size());
  } else if (text.starts_with(kPlain)) {
    text.remove_prefix(kPlain.size());
  } else {
    return mistake("does not begin with redis:// or rediss://");
  }

  // The password may hold '@' written as %40, never as it is; the last '@' ends it.
  const std::size_t at = text.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view login = text.substr(0, at);
    text.remove_prefix(at + 1);
    const std::size_t colon = login.find(':');
    const auto user = percentDecoded(login.substr(0, colon));
    const auto password = colon == std::string_view::npos ? std::optional<std::string>{""}
                                                          : percentDecoded(login.substr(colon + 1));
    if (!user || !password) return mistake("has a % in its login that is not %XX");
    if (colon == std::string_view::npos) {
      // "redis://SECRET@host" would send the password as a user name.
      return mistake("has a login with no ':' before its password");
    }
    if (password->empty()) return mistake("has an empty password");
    address.user = *user;
    address.password = *password;
  }

  const std::size_t slash = text.find('/');
  std::string_view database;
  if (slash != std::string_view::npos) {
    database = text.substr(slash + 1);
    text = text.substr(0, slash);
    if (!database.empty()) {
      const auto number = parseDecimal<int>(database, 0, kMostDatabase);
      if (!number) return mistake("names a database that is no number");
      address.database = *number;
    }
  }

  std::string_view port;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return mistake("has a '[' with no ']'");
    const std::string_view inside = text.substr(1, close - 1);
    if (inside.empty() || inside.find_first_not_of("0123456789abcdefABCDEF:.") != inside.npos) {
      return mistake("has no IPv6 address between its brackets");
    }
    address.host = std::string{inside};
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (!rest.starts_with(':')) return mistake("has something after its ']' other than a port");
      port = rest.substr(1);
      if (port.empty()) return mistake("has a ':' with no port after it");
    }
  } else {
    const std::size_t colon = text.find(':');
    address.host = std::string{text.substr(0, colon)};
    if (colon != std::string_view::npos) {
      port = text.substr(colon + 1);
      if (port.empty()) return mistake("has a ':' with no port after it");
    }
    for (const char c : address.host) {
      if (!isHostCharacter(c)) return mistake("has a host name with a character no name has");
    }
  }
  if (address.host.empty()) return mistake("has no host");
  if (!port.empty()) {
    const auto number = parseDecimal<std::uint16_t>(port, 1, 65535);
    if (!number) return mistake("has a port that is no number from 1 to 65535");
    address.port = *number;
  }
  return address;
}

}  // namespace korva
