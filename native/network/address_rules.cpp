#include "network/address_rules.h"

#include <algorithm>
#include <array>

#include "network/url.h"

namespace hushwave::network {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The first `bits` of `address` equal those of `prefix`.
bool in_prefix(Bytes address, Bytes prefix, int bits) {
  for (int i = 0; bits > 0; ++i, bits -= 8) {
    auto mask = static_cast<std::uint8_t>(bits >= 8 ? 0xff : 0xff << (8 - bits));
    if ((address[i] & mask) != (prefix[i] & mask)) return false;
  }
  return true;
}

struct Range {
  std::array<std::uint8_t, 16> prefix;
  int bits;
};

constexpr Range kLocalV4[] = {
    {{0}, 8},           // "this network", 0.0.0.0 included
    {{10}, 8},          // private
    {{100, 64}, 10},    // shared address space (carrier-grade NAT)
    {{127}, 8},         // loopback
    {{169, 254}, 16},   // link-local
    {{172, 16}, 12},    // private
    {{192, 0, 0}, 24},  // protocol assignments
    {{192, 168}, 16},   // private
    {{198, 18}, 15},    // benchmarking
    {{224}, 3},         // multicast, reserved, broadcast
};

constexpr Range kLocalV6[] = {
    {{}, 128},                                                // unspecified
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128},  // loopback
    {{0xfc}, 7},                                              // unique local
    {{0xfe, 0x80}, 10},                                       // link-local
    {{0xfe, 0xc0}, 10},                                       // site-local (deprecated)
    {{0xff}, 8},                                              // multicast
};

// IPv6 forms that carry an IPv4 address in their last four bytes: mapped, and NAT64's.
constexpr std::array<std::uint8_t, 12> kV4MappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
constexpr std::array<std::uint8_t, 12> kNat64Prefix{0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};

bool matches_any(Bytes address, std::span<const Range> ranges) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [&](const Range& r) { return in_prefix(address, r.prefix, r.bits); });
}

}  // namespace

bool is_local_address(Bytes address) {
  if (address.size() == 4) return matches_any(address, kLocalV4);
  if (address.size() != 16) return true;
  for (const auto& prefix : {kV4MappedPrefix, kNat64Prefix}) {
    if (std::equal(prefix.begin(), prefix.end(), address.begin())) return matches_any(address.subspan(12), kLocalV4);
  }
  return matches_any(address, kLocalV6);
}

bool has_loopback_literal_host(std::string_view url) {
  auto parsed = parse_url(url);
  return parsed && (parsed->host == "127.0.0.1" || parsed->host == "[::1]");
}

Status refuse_local_address(Bytes address) {
  if (is_local_address(address)) return fail("The stream's address is a local or private network address");
  return {};
}

Status vet_relay_address(std::string_view station, Bytes address) {
  if (has_loopback_literal_host(station)) return {};
  return refuse_local_address(address);
}

}  // namespace hushwave::network
