#pragma once

#include "src/core/platform/ihost_info.hpp"

namespace quorvel {

// Host details from uname(), gethostname() and the resolver's canonical name of the host.
class PosixHostInfo final : public IHostInfo {
  public:
    [[nodiscard]] std::string operatingSystemName() const override;
    // sysname, release and version of uname(), separated by spaces ("Linux 6.1.0-18-amd64 #1 SMP ...").
    [[nodiscard]] std::string operatingSystemVersion() const override;
    [[nodiscard]] std::string localHostName() const override;
    // The canonical name that getaddrinfo() gives for the local host name (from /etc/hosts or DNS).
    [[nodiscard]] std::optional<std::string> fullyQualifiedHostName() const override;
};

}  // namespace quorvel
