/*
 * Stands in for the system's interface listing with a list that a test sets and may change while
 * other threads read it. Setters and list() take the same mutex, and list() hands out a copy, so a
 * later set() does not touch a result already returned.
 */
#pragma once

#include <mutex>
#include <stdexcept>
#include <vector>

#include "src/core/platform/inetwork_interfaces.hpp"

namespace quorvel::test {

// Network interfaces given by the test; listing them can be made to fail.
class FakeNetworkInterfaces final : public INetworkInterfaces {
  public:
    [[nodiscard]] std::vector<NetworkInterfaceInfo> list() const override {
        std::lock_guard lock(_mutex);
        // The failure flag leaves the stored list alone: after setFailing(false) the last list set
        // is returned again.
        if (_failing) {
            throw std::runtime_error("network interfaces unreadable");
        }
        return _interfaces;
    }

    void set(std::vector<NetworkInterfaceInfo> interfaces) {
        std::lock_guard lock(_mutex);
        _interfaces = std::move(interfaces);
    }
    void setFailing(bool failing) {
        std::lock_guard lock(_mutex);
        _failing = failing;
    }

    // One interface with these IPv4 addresses.
    static NetworkInterfaceInfo ipv4Interface(std::string name, const std::vector<std::string>& addresses) {
        NetworkInterfaceInfo info{std::move(name), {}};
        for (const auto& address : addresses) {
            info.addresses.push_back({address, NetworkAddress::Family::ipv4, false});
        }
        return info;
    }

  private:
    // Mutable so that the const list() can lock it.
    mutable std::mutex _mutex;
    std::vector<NetworkInterfaceInfo> _interfaces;
    bool _failing{false};
};

}  // namespace quorvel::test
