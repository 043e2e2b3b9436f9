#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/core/platform/inetwork_interfaces.hpp"

namespace quorvel {

// Whether an IPv4 address (dotted text) is one that the practice's devices can reach on the local
// network: 10.x, 172.16.x to 172.31.x, 192.168.x, and 100.x (carrier-grade and VPN ranges); never 169.x
// (link-local). Only the first two parts are looked at.
[[nodiscard]] bool isValidServerIp(std::string_view address);

// The IPv4 addresses to offer to the devices, interface by interface and address by address in the
// system's order: loopback and IPv6 addresses left out, the others filtered by isValidServerIp, duplicates
// kept. Any failure of the listing gives an empty list. Blocking.
[[nodiscard]] std::vector<std::string> getLocalNetworkIps(const INetworkInterfaces& networkInterfaces);

// What the pairing QR code holds: the compact JSON {"ips":[...],"port":32768}.
[[nodiscard]] std::string serverQrPayload(const std::vector<std::string>& ips, std::uint16_t port);

}  // namespace quorvel
