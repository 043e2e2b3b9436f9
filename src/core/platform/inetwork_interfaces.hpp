#pragma once

#include <string>
#include <vector>

namespace quorvel {

// One address of a network interface, as the system lists it.
struct NetworkAddress {
    enum class Family { ipv4, ipv6 };

    std::string text;  // "192.168.1.20", "fe80::1"
    Family family{Family::ipv4};
    bool isLoopback{false};
};

struct NetworkInterfaceInfo {
    std::string name;
    std::vector<NetworkAddress> addresses;  // in the system's order
};

// The computer's network interfaces, in the system's order, without the loopback interfaces and without
// link-local addresses; addresses of both families. Blocking (the system may be slow to answer): call it
// off the GUI thread. Throws when the system cannot list them.
class INetworkInterfaces {
  public:
    virtual ~INetworkInterfaces() = default;
    [[nodiscard]] virtual std::vector<NetworkInterfaceInfo> list() const = 0;
};

}  // namespace quorvel
