// The directory's address as a server is given it: every part read, each mistake named without
// the password, and the password never shown.
#include "platform/directory_address.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace korva {
namespace {

struct GoodAddress {
  const char* text;
  bool secure;
  const char* host;
  std::uint16_t port;
  const char* user;
  const char* password;
  int database;
  const char* shown;
};

TEST(DirectoryAddress, EveryPartIsRead) {
  const GoodAddress cases[] = {
      {"redis://127.0.0.1:6380", false, "127.0.0.1", 6380, "", "", 0, "redis://127.0.0.1:6380"},
      {"redis://store.example.org", false, "store.example.org", 6379, "", "", 0,
       "redis://store.example.org:6379"},
      {"redis://:s3cret@10.0.0.5:7000", false, "10.0.0.5", 7000, "", "s3cret", 0,
       "redis://:***@10.0.0.5:7000"},
      {"redis://korva:s3cret@db:7000/3", false, "db", 7000, "korva", "s3cret", 3,
       "redis://korva:***@db:7000/3"},
      {"rediss://:pw@store:6390", true, "store", 6390, "", "pw", 0, "rediss://:***@store:6390"},
      {"redis://[::1]:6379", false, "::1", 6379, "", "", 0, "redis://[::1]:6379"},
      {"redis://:p%40ss%3Aw%25rd@[::1]", false, "::1", 6379, "", "p@ss:w%rd", 0,
       "redis://:***@[::1]:6379"},
      // The last '@' ends the login, so a password may hold one as it is.
      {"redis://:a@b@host:1", false, "host", 1, "", "a@b", 0, "redis://:***@host:1"},
      {"redis://host:6379/", false, "host", 6379, "", "", 0, "redis://host:6379"},
  };
  for (const GoodAddress& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = readDirectoryAddress(c.text);
    ASSERT_TRUE(std::holds_alternative<DirectoryAddress>(read)) << std::get<std::string>(read);
    const auto& address = std::get<DirectoryAddress>(read);
    EXPECT_EQ(address.secure, c.secure);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(address.user, c.user);
    EXPECT_EQ(address.password, c.password);
    EXPECT_EQ(address.database, c.database);
    EXPECT_EQ(address.shown(), c.shown);
  }
}

struct BadAddress {
  const char* text;
  const char* says;
};

TEST(DirectoryAddress, EachMistakeIsNamedWithoutThePassword) {
  const BadAddress cases[] = {
      {"", "does not begin with redis://"},
      {"http://:hunter2@host:1", "does not begin with redis://"},
      {"redis://:hunter2@", "has no host"},
      {"redis://:hunter2@:6379", "has no host"},
      {"redis://hunter2@host", "no ':' before its password"},
      {"redis://:@host", "an empty password"},
      {"redis://:hunter2%4@host", "not %XX"},
      {"redis://:hunter2%zz@host", "not %XX"},
      {"redis://:hunter2@host:", "no port after it"},
      {"redis://:hunter2@host:0", "no number from 1 to 65535"},
      {"redis://:hunter2@host:65536", "no number from 1 to 65535"},
      {"redis://:hunter2@host:-1", "no number from 1 to 65535"},
      {"redis://:hunter2@host:12ab", "no number from 1 to 65535"},
      {"redis://:hunter2@host/one", "database that is no number"},
      {"redis://:hunter2@ho st", "a character no name has"},
      {"redis://:hunter2@host;rm", "a character no name has"},
      {"redis://:hunter2@[::1", "a '[' with no ']'"},
      {"redis://:hunter2@[]:1", "no IPv6 address"},
      {"redis://:hunter2@[::1]x", "something after its ']'"},
  };
  for (const BadAddress& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = readDirectoryAddress(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    const std::string& message = std::get<std::string>(read);
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_NE(message.find("redis://[:PASSWORD@]HOST:PORT"), std::string::npos) << message;
    EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
  }
}

TEST(DirectoryAddress, APasswordGivenOnTheCommandLineIsWrittenOver) {
  const std::pair<const char*, const char*> cases[] = {
      {"redis://:s3cret@host:1", "redis://:******@host:1"},
      {"rediss://korva:pw@host", "rediss://korva:**@host"},
      {"redis://:a@b@host:1", "redis://:***@host:1"},
      {"redis://host:6379", "redis://host:6379"},
      {"redis://user@host", "redis://user@host"},
      {"--directory", "--directory"},
      {"http://:pw@host", "http://:pw@host"},
  };
  for (const auto& [given, shown] : cases) {
    std::string text = given;
    hidePassword(text.data());
    EXPECT_EQ(text, shown);
  }
}

}  // namespace
}  // namespace korva
