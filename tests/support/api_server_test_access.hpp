#pragma once

#include <memory>
#include <optional>
#include <string>

#include "src/features/api_server/application/services/api_server_service.hpp"
#include "src/features/api_server/infrastructure/transport/http_server.hpp"

namespace quorvel {

// Reaches the private members of ApiServerService from tests (the service names it its friend). One
// definition for every test binary: add what a test needs here.
class ApiServerServiceTestAccess {
  public:
    static void broadcastEvent(ApiServerService& service, const WebSocketEventEntity& event,
                               const std::string& userId) {
        service._broadcastEvent(event, userId);
    }
    static std::optional<std::string> extractDeviceId(const HttpRequest& request) {
        return ApiServerService::_extractDeviceId(request);
    }
    static std::string errorResponse(ApiErrorCode code, const std::string& message) {
        return ApiServerService::_errorResponse(code, message);
    }
    static HttpResponse userNotFoundResponse(const std::string& userId) {
        return ApiServerService::_userNotFoundResponse(userId);
    }
    // The route table of the current run; null while stopped.
    static std::shared_ptr<const Router> router(const ApiServerService& service) { return service._router; }

    // The number of registered WebSockets of the user, read on the server thread while it runs.
    static std::size_t connectionCount(ApiServerService& service, const std::string& userId) {
        std::size_t count = 0;
        auto read = [&] {
            const auto user = service._userConnections.find(userId);
            count = user == service._userConnections.end() ? 0 : user->second.size();
        };
        if (service.isRunning()) {
            service._server->runOnServerThread(read);
        } else {
            read();
        }
        return count;
    }

    // Registers a channel for the user; only while the server is stopped (no server thread).
    static void addConnection(ApiServerService& service, const std::string& userId,
                              std::shared_ptr<IWebSocketChannel> channel) {
        service._userConnections[userId].push_back(std::move(channel));
    }
    static void broadcastMessageToUserConnections(ApiServerService& service, const std::string& text,
                                                  const std::string& userId) {
        service._broadcastMessageToUserConnections(std::make_shared<const std::string>(text), userId);
    }
};

}  // namespace quorvel
