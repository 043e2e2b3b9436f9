#pragma once

#include "src/features/api_server/infrastructure/transport/server_core.hpp"

namespace quorvel {

// Accepts the server's connections on its thread, each handed to the next connection loop as an HTTP
// session, until the acceptor is closed.
net::awaitable<void> acceptConnections(HttpServer::Core& core);

}  // namespace quorvel
