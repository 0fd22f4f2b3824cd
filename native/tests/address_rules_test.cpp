/*
 * Checks which addresses count as local and when a station may reach them. Both tests turn
 * readable addresses into raw bytes and compare the verdict with a table, where neighbours of a
 * range matter as much as its members.
 */
#include "network/address_rules.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using hushwave::network::is_local_address;
using hushwave::network::vet_relay_address;

// An address as the resolver hands it over: 4 or 16 bytes in network order.
std::vector<std::uint8_t> bytes(const char* text) {
  // Sized for IPv6 and cut to 4 bytes when the text parses as IPv4, because the length is what
  // tells the two families apart. A bad literal records a failure and still returns 16 bytes, so
  // the test runs on.
  std::vector<std::uint8_t> out(16);
  if (inet_pton(AF_INET, text, out.data()) == 1) {
    out.resize(4);
  } else if (inet_pton(AF_INET6, text, out.data()) != 1) {
    ADD_FAILURE() << "not an address: " << text;
  }
  return out;
}

}  // namespace

TEST(AddressRules, LocalPrivateAndUnspecifiedAddressesAreLocal) {
  struct Case {
    const char* address;
    bool local;
  };
  const Case cases[] = {
      {"127.0.0.1", true},
      {"127.255.255.254", true},
      {"::1", true},
      {"169.254.169.254", true},
      {"fe80::1", true},
      {"febf:ffff::1", true},
      {"10.0.0.1", true},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"192.168.1.1", true},
      {"fc00::1", true},
      {"fd12:3456::1", true},
      {"0.0.0.0", true},
      {"::", true},
      {"100.64.0.1", true},
      {"224.0.0.1", true},
      {"255.255.255.255", true},
      {"ff02::1", true},
      {"::ffff:127.0.0.1", true},
      {"::ffff:10.1.2.3", true},
      {"::ffff:169.254.1.1", true},
      {"64:ff9b::7f00:1", true},
      {"93.184.216.34", false},
      {"8.8.8.8", false},
      {"172.15.255.255", false},
      {"172.32.0.0", false},
      {"169.253.255.255", false},
      {"11.0.0.1", false},
      {"192.169.0.1", false},
      {"126.255.255.255", false},
      {"2606:4700::1111", false},
      {"fec0::1", true},
      {"fb00::1", false},
      {"::ffff:8.8.8.8", false},
      {"64:ff9b::808:808", false},
      {"::2", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_local_address(bytes(c.address)), c.local) << c.address;
  }
  EXPECT_TRUE(is_local_address(std::vector<std::uint8_t>{8, 8, 8}));  // malformed counts as local
  EXPECT_TRUE(is_local_address({}));
}

TEST(AddressRules, LocalTargetsOnlyForALoopbackLiteralStation) {
  struct Case {
    const char* station;
    const char* address;
    bool allowed;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8123/live", "127.0.0.1", true},
      {"http://[::1]:8123/live", "10.0.0.1", true},
      {"http://127.0.0.1:8123/live", "93.184.216.34", true},
      {"http://localhost:8123/live", "127.0.0.1", false},  // the name does not count, the address does
      {"http://127.0.0.2:8123/live", "127.0.0.1", false},
      {"http://[::ffff:127.0.0.1]:8123/live", "::ffff:127.0.0.1", false},
      {"https://radio.example.com/live", "192.168.1.20", false},
      {"https://radio.example.com/live", "fe80::1", false},
      {"https://radio.example.com/live", "93.184.216.34", true},
      {"not a url", "93.184.216.34", true},
      {"not a url", "127.0.0.1", false},
  };
  for (const auto& c : cases) {
    auto vetted = vet_relay_address(c.station, bytes(c.address));
    EXPECT_EQ(vetted.ok(), c.allowed) << c.station << " → " << c.address;
  }
  // Pins the exact wording of the refusal, which the table above does not look at.
  EXPECT_EQ(vet_relay_address("https://radio.example.com/", bytes("127.0.0.1")).error(),
            "The stream's address is a local or private network address");
}
