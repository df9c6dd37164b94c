/*
 * Runs the address parser over a table of texts it must take or refuse; nothing is connected.
 */
#include "host/terminal/connect_back.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// The numbers 65535, 65536 and 0 lie at the edges of the port range.
TEST(ConnectBackTest, PortAddressesAreReadAsABbsWritesThem) {
  const struct {
    std::string_view text;
    std::optional<std::pair<std::string, std::string>> address;
  } cases[] = {
      {"2323", std::pair{"", "2323"}},
      {"127.0.0.1:2323", std::pair{"127.0.0.1", "2323"}},
      {"bbs.example:65535", std::pair{"bbs.example", "65535"}},
      {"[::1]:23", std::pair{"::1", "23"}},
      {"0", std::nullopt},
      {"65536", std::nullopt},
      {"+23", std::nullopt},
      {"", std::nullopt},
      {":23", std::nullopt},
      {"host:", std::nullopt},
      {"::1:23", std::nullopt},  // an IPv6 address needs its brackets
      {"[]:23", std::nullopt},
      {"[::1]23", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parsePortAddress(c.text);
    // This must stop the test on a mismatch: the lines below read the expected address after
    // checking only the parsed one.
    ASSERT_EQ(parsed.has_value(), c.address.has_value()) << c.text;
    if (parsed) {
      EXPECT_EQ(parsed->host, c.address->first) << c.text;
      EXPECT_EQ(parsed->port, c.address->second) << c.text;
    }
  }
}

}  // namespace
}  // namespace vantrel
