/*
 * Takes a snapshot of the system's network interfaces, keeping those that are up and not loopback,
 * each with its usable IPv4 and IPv6 addresses. Nothing is cached, so a later call sees changes.
 */
#include "src/core/platform/qt/qt_network_interfaces.hpp"

#include <QNetworkInterface>

namespace quorvel {

std::vector<NetworkInterfaceInfo> QtNetworkInterfaces::list() const {
    std::vector<NetworkInterfaceInfo> interfaces;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        NetworkInterfaceInfo info{interface.name().toStdString(), {}};
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            // Link-local addresses (169.254.x.x, fe80::...) are valid only on their own network
            // segment, so they are left out.
            if (address.isLinkLocal()) {
                continue;
            }
            const auto protocol = address.protocol();
            if (protocol != QAbstractSocket::IPv4Protocol && protocol != QAbstractSocket::IPv6Protocol) {
                continue;
            }
            info.addresses.push_back({address.toString().toStdString(),
                                      protocol == QAbstractSocket::IPv4Protocol
                                          ? NetworkAddress::Family::ipv4
                                          : NetworkAddress::Family::ipv6,
                                      address.isLoopback()});
        }
        // An interface whose addresses were all filtered out is still listed, with an empty
        // address list.
        interfaces.push_back(std::move(info));
    }
    return interfaces;
}

}  // namespace quorvel
