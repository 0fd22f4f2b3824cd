#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.h"

namespace hushwave::network {

// `address` is an IP address in network byte order: 4 bytes (IPv4) or 16 (IPv6).

// Loopback, link-local, private, shared (carrier-grade NAT), unspecified, multicast and reserved
// ranges, and the IPv4 ones again inside IPv4-mapped IPv6. Any other length counts as local, so a
// caller that passes garbage is refused rather than let through.
bool is_local_address(std::span<const std::uint8_t> address);

// The host of `url` is written as the loopback literal 127.0.0.1 or [::1].
bool has_loopback_literal_host(std::string_view url);

// Refuses a local address as a relay target.
Status refuse_local_address(std::span<const std::uint8_t> address);

// Whether the relay may connect to `address` (resolved, on any hop) for a stream first asked for
// at `station`: local targets only when the station itself is a loopback literal (test servers).
Status vet_relay_address(std::string_view station, std::span<const std::uint8_t> address);

}  // namespace hushwave::network
