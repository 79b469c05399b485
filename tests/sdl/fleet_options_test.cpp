// What a server of a fleet reads from its command line and environment, and where a joining
// machine goes when a server sends it on: the host of a server's link.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <variant>

#include "app/network_modes.h"
#include "app/serve_mode.h"

namespace korva {
namespace {

TEST(FleetLinks, AMachineSentOnJoinsTheHostOfTheServersLink) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:25801", "127.0.0.1"},
      {"https://eu.korva.example.org", "eu.korva.example.org"},
      {"https://eu.korva.example.org:8443", "eu.korva.example.org"},
      {"http://[::1]:25800", "::1"},
      {"https://[2001:db8::7]", "2001:db8::7"},
  };
  for (const auto& [link, host] : cases) EXPECT_EQ(hostOfLink(link), host) << link;
}

// Sets KORVA_DIRECTORY for one test and puts it back.
class DirectoryVariable {
 public:
  explicit DirectoryVariable(const char* value) {
    if (const char* was = getenv("KORVA_DIRECTORY")) was_ = was;
    if (value == nullptr) {
      unsetenv("KORVA_DIRECTORY");
    } else {
      setenv("KORVA_DIRECTORY", value, 1);
    }
  }
  ~DirectoryVariable() {
    if (was_) {
      setenv("KORVA_DIRECTORY", was_->c_str(), 1);
    } else {
      unsetenv("KORVA_DIRECTORY");
    }
  }

 private:
  std::optional<std::string> was_;
};

struct DirectoryCase {
  const char* what;
  std::optional<std::string> option;
  const char* variable;
  const char* host;  // none: no directory; "!": refused
  const char* says;
};

TEST(FleetOptions, TheDirectoryComesFromTheOptionElseTheEnvironment) {
  const DirectoryCase cases[] = {
      {"neither", std::nullopt, nullptr, nullptr, ""},
      {"an empty variable", std::nullopt, "", nullptr, ""},
      {"the variable", std::nullopt, "redis://:hunter2@store:6380", "store", ""},
      {"the option over the variable", "redis://:pw@given:6380", "redis://:hunter2@store:1",
       "given", ""},
      {"a variable that is no address", std::nullopt, "redis://:hunter2@", "!",
       "KORVA_DIRECTORY: the directory's address has no host"},
  };
  for (const DirectoryCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DirectoryVariable variable(c.variable);
    const auto read = directoryToServe(c.option);
    if (c.host != nullptr && std::string{c.host} == "!") {
      ASSERT_TRUE(std::holds_alternative<std::string>(read));
      EXPECT_EQ(std::get<std::string>(read).rfind(c.says, 0), 0u) << std::get<std::string>(read);
      EXPECT_EQ(std::get<std::string>(read).find("hunter2"), std::string::npos);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<std::optional<DirectoryAddress>>(read));
    const auto& address = std::get<std::optional<DirectoryAddress>>(read);
    if (c.host == nullptr) {
      EXPECT_FALSE(address.has_value());
    } else {
      ASSERT_TRUE(address.has_value());
      EXPECT_EQ(address->host, c.host);
    }
  }
}

}  // namespace
}  // namespace korva
