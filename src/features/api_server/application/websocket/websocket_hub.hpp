#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "src/core/log/ilog_repository.hpp"
#include "src/features/api_server/domain/entities/websocket_event_entity.hpp"
#include "src/features/api_server/infrastructure/http/http_request.hpp"
#include "src/features/api_server/infrastructure/http/http_response.hpp"
#include "src/features/api_server/infrastructure/http/server_loop.hpp"
#include "src/features/api_server/infrastructure/http/websocket_channel.hpp"

namespace quorvel {

// The API's WebSocket channel: the open connections of each user, the answer to a device's "ping", and
// the events told to every device of a user, each sent three times (at once, after 300 ms and after
// 1200 ms) with one eventId.
//
// Threads: the registry lives on the server thread of the current run (the loop given to attach()): the
// upgrade's callbacks, the sends and the timers all run there, so it needs no lock. handleWebSocket() and
// broadcastEvent() may be called from any thread; the rest, but where said, from the server thread.
class WebSocketHub {
  public:
    static constexpr std::string_view logPrefix = "[DEBUG] ApiServerService: ";

    explicit WebSocketHub(ILogRepository& logRepository) : _log(logRepository) {}

    WebSocketHub(const WebSocketHub&) = delete;
    WebSocketHub& operator=(const WebSocketHub&) = delete;

    // The server thread of a run that starts (from any thread, before the first request).
    void attach(std::shared_ptr<IServerLoop> loop);
    // The run has stopped: no event goes out any more and the registry is emptied. From the server thread,
    // or from any thread once it has ended.
    void detach();

    // GET /api/ws?userId=...: 400 without a user id, the transport's refusal for a request that is no
    // WebSocket handshake, else the upgrade, after which the connection is the user's until it ends.
    HttpResponse handleWebSocket(const HttpRequest& request);

    // Schedules the sending of an event to every WebSocket of the user, at 0, 300 and 1200 ms, with one
    // eventId (a new one when the event has none). Returns at once; callable from any thread. Nothing is
    // built when the user has no connection, nor while no run is attached.
    void broadcastEvent(const WebSocketEventEntity& event, const std::string& userId);

    // The number of open connections of the user. From any thread: it is read on the server thread.
    [[nodiscard]] std::size_t connectionCount(const std::string& userId);

  private:
    [[nodiscard]] std::shared_ptr<IServerLoop> _currentLoop() const;
    void _broadcastEventOnServerThread(const WebSocketEventEntity& event, const std::string& userId);
    void _broadcastMessageToUserConnections(const std::shared_ptr<const std::string>& messageText,
                                            const std::string& userId);
    void _onWebSocketMessage(const std::shared_ptr<IWebSocketChannel>& channel, std::string_view data,
                             bool isText);
    void _removeConnection(const std::shared_ptr<IWebSocketChannel>& channel, const std::string& userId);

    ILogRepository& _log;
    mutable std::mutex _loopMutex;
    std::shared_ptr<IServerLoop> _loop;  // the current run's, for broadcasts from any thread
    // Open WebSockets per user, in the order they connected. Server thread only.
    std::map<std::string, std::vector<std::shared_ptr<IWebSocketChannel>>> _userConnections;
};

}  // namespace quorvel
