#pragma once

#include <cstdint>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel::test {

// A socket listening on 0.0.0.0 and an ephemeral port, to take that port away from a server under test.
class PortTaker {
  public:
    PortTaker() {
        _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        ::bind(_socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        ::listen(_socket, 1);
        socklen_t length = sizeof(address);
        ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
    }
    ~PortTaker() { ::close(_socket); }
    PortTaker(const PortTaker&) = delete;
    PortTaker& operator=(const PortTaker&) = delete;

    [[nodiscard]] std::uint16_t port() const { return _port; }

  private:
    int _socket;
    std::uint16_t _port;
};

}  // namespace quorvel::test
