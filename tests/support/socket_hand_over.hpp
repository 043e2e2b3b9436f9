#pragma once

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

namespace quorvel::test {

// Whether a connected socket can leave its event loop for another one, as the server hands each WebSocket
// from its connection's loop to its own: found out by trying. Windows does it from 8.1 on (a socket moves
// to another completion port); Wine 8 does not.
inline bool socketsMoveBetweenLoops() {
    using boost::asio::ip::tcp;
    boost::asio::io_context context;
    tcp::acceptor acceptor(context, {boost::asio::ip::address_v4::loopback(), 0});
    tcp::socket client(context);
    tcp::socket accepted(context);
    boost::system::error_code error;
    client.connect(acceptor.local_endpoint(), error);
    if (!error) {
        acceptor.accept(accepted, error);
    }
    if (!error) {
        tcp::socket moved(context);
        const auto handle = accepted.release(error);
        if (!error) {
            moved.assign(tcp::v4(), handle, error);
        }
    }
    return !error;
}

}  // namespace quorvel::test

// The tests that open WebSockets skip where the server cannot hand them over.
#define QUORVEL_SKIP_WITHOUT_SOCKET_HAND_OVER()                                                     \
    if (!::quorvel::test::socketsMoveBetweenLoops())                                                \
    GTEST_SKIP() << "a socket cannot move between event loops here (Wine 8 has no completion-port " \
                    "replacement)"
