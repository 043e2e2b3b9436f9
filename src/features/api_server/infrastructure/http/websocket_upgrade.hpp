#pragma once

#include <optional>

#include "src/features/api_server/infrastructure/http/http_request.hpp"
#include "src/features/api_server/infrastructure/http/http_response.hpp"

namespace quorvel {

// Whether the request asks to become a WebSocket: its Upgrade header lists the token "websocket", letter
// case ignored ("websocket", "WebSocket", "websocket, foo"). The one reading of that header, for the
// handshake below and for the guard against foreign pages alike.
bool asksForWebSocket(const HttpRequest& request);

// Checks a WebSocket opening handshake (RFC 6455, version 13, over HTTP/1.1; no subprotocol, any Origin).
// None when the transport may accept it; otherwise the refusal, a short HTML page: 404 for a request that
// is not a WebSocket upgrade at all, 400 for a faulty upgrade.
std::optional<HttpResponse> webSocketUpgradeRefusal(const HttpRequest& request);

}  // namespace quorvel
