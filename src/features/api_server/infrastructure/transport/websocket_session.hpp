#pragma once

// Internal to the transport (includes Boost.Beast).

#include <deque>
#include <memory>
#include <string>

#include "src/features/api_server/infrastructure/http/websocket_channel.hpp"
#include "src/features/api_server/infrastructure/transport/server_core.hpp"

namespace quorvel {

// Completes the opening handshake of an upgrade request on this connection, then runs the WebSocket until
// it ends, reporting its life to the callbacks. Server thread only.
void startWebSocketSession(HttpServer::Core& core, beast::tcp_stream stream,
                           http::request<http::string_body> upgradeRequest,
                           std::shared_ptr<WebSocketCallbacks> callbacks);

// The transport's side of one WebSocket; the application sees it as an IWebSocketChannel.
class WebSocketSession {
  public:
    virtual ~WebSocketSession() = default;
    // Close frame without code after the queued frames (see IWebSocketChannel::close).
    virtual void closeGracefully() = 0;
    // Closes the socket at once; the session then ends.
    virtual void closeSocket() = 0;
};

}  // namespace quorvel
