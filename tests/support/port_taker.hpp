#pragma once

#include <cstdint>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace quorvel::test {

// A socket listening on 0.0.0.0 and an ephemeral port, to take that port away from a server under test.
class PortTaker {
  public:
    PortTaker() : _acceptor(_context, {boost::asio::ip::tcp::v4(), 0}, false) {}

    [[nodiscard]] std::uint16_t port() const { return _acceptor.local_endpoint().port(); }

  private:
    boost::asio::io_context _context;
    boost::asio::ip::tcp::acceptor _acceptor;
};

}  // namespace quorvel::test
