#pragma once

#include "src/core/platform/inetwork_interfaces.hpp"

namespace quorvel {

// The network interfaces as QNetworkInterface lists them (interfaces that are up).
class QtNetworkInterfaces final : public INetworkInterfaces {
  public:
    [[nodiscard]] std::vector<NetworkInterfaceInfo> list() const override;
};

}  // namespace quorvel
