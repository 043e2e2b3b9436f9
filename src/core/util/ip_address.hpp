#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel {

using Ipv4Address = std::array<std::uint8_t, 4>;
using Ipv6Address = std::array<std::uint8_t, 16>;

// IP addresses read from their text forms exactly as the system's own parser (inet_pton) reads them, with
// no system call, so that a Host header or a configured host reads the same on every system.

// Four decimal numbers from 0 to 255 separated by dots, without leading zeros ("192.168.1.20"; "010.0.0.1"
// is none: other readers take it for octal).
[[nodiscard]] std::optional<Ipv4Address> parseIpv4Address(std::string_view text);

// Eight groups of one to four hexadecimal digits separated by colons, where one "::" stands for one or
// more groups of zeros, and the last two groups may be written as an IPv4 address ("fe80::1",
// "::ffff:192.168.1.20"). No brackets, no zone ("%eth0").
[[nodiscard]] std::optional<Ipv6Address> parseIpv6Address(std::string_view text);

}  // namespace quorvel
