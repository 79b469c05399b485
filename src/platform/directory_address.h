// Where the servers' shared directory is: a Redis store named as redis://[[USER]:PASSWORD@]HOST
// [:PORT][/DB], or rediss:// for one reached over TLS, read without ever showing the password.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace korva {

struct DirectoryAddress {
  static constexpr std::uint16_t kDefaultPort = 6379;

  bool secure = false;  // rediss://
  std::string host;     // a name or an address; an IPv6 address without its brackets
  std::uint16_t port = kDefaultPort;
  std::string user;      // empty: the store's default user
  std::string password;  // empty: none is given
  int database = 0;

  // The address as every message names it: the password is never shown, only that there is one
  // ("redis://:***@127.0.0.1:6379").
  std::string shown() const;
};

// Writes over the password of an address in place (with '*'), so that a program given it on its
// command line no longer shows it to whoever lists the machine's processes. Anything that is
// no directory address is left as it is.
void hidePassword(char* text);

// Reads the address a server is given. On a mistake the message says what is wrong without
// repeating the text, which may hold the password.
std::variant<DirectoryAddress, std::string> readDirectoryAddress(std::string_view text);

}  // namespace korva
