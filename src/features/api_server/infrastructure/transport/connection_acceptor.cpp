/*
 * Accepts connections on the core's io_context and spreads them over the connection loops: each
 * socket and its session's coroutine run on the loop picked for them. The accept loop ends when
 * the acceptor is closed.
 */
#include "src/features/api_server/infrastructure/transport/connection_acceptor.hpp"

#include "src/features/api_server/infrastructure/transport/http_session.hpp"

namespace quorvel {

net::awaitable<void> acceptConnections(HttpServer::Core& core) {
    for (;;) {
        beast::error_code ec;
        // Chosen before accepting, since a socket is tied to its io_context when it is created.
        ConnectionLoop& loop = core.nextConnectionLoop();
        tcp::socket socket =
            co_await core.acceptor.async_accept(loop.ioc, net::redirect_error(net::use_awaitable, ec));
        if (ec == net::error::operation_aborted || !core.acceptor.is_open()) {
            co_return;
        }
        if (ec) {
            // Out of file descriptors, typically: give the open connections a moment to end.
            core.log.logWarning("[DEBUG] HttpServer: Accepting a connection failed: " + ec.message());
            net::steady_timer pause(core.ioc, std::chrono::milliseconds(100));
            co_await pause.async_wait(net::redirect_error(net::use_awaitable, ec));
            continue;
        }
        socket.set_option(tcp::no_delay(true), ec);
        auto session = std::make_shared<HttpSession>(core, loop, std::move(socket));
        // Registered before the spawn below, which empties the local pointer.
        core.addHttpSession(session);
        net::co_spawn(
            loop.ioc, HttpSession::run(std::move(session)),
            [&core](const std::exception_ptr& error) { core.logEscapedError("HTTP session", error); });
    }
}

}  // namespace quorvel
