/*
 * Keeps a registry of open WebSockets per user, answers pings and delivers events to a user's
 * connections. The server loop ties the parts together: attach() supplies it, broadcasts are
 * posted to it, and the registry is touched there without a lock, while _loopMutex covers only the
 * pointer to the loop. A handshake registers nothing by itself; its callbacks add the channel on
 * opening and remove it on an error or at the end. An event is serialized once, sent, and sent
 * again by two timers that look the user up afresh. After detach() new broadcasts find no loop and
 * are dropped.
 */
#include "src/features/api_server/application/websocket/websocket_hub.hpp"

#include <chrono>
#include <future>
#include <stdexcept>

#include "src/core/errors/error_text.hpp"
#include "src/core/util/json.hpp"
#include "src/core/util/uuid.hpp"
#include "src/features/api_server/infrastructure/http/query_parameters.hpp"
#include "src/features/api_server/infrastructure/http/websocket_upgrade.hpp"

namespace quorvel {
namespace {

constexpr std::chrono::milliseconds repeatedSendDelays[] = {std::chrono::milliseconds(300),
                                                            std::chrono::milliseconds(1200)};

// The text is made on the first call and the same object is handed out afterwards; initialization
// of a local static is thread-safe in C++.
const std::shared_ptr<const std::string>& pongText() {
    static const auto text = std::make_shared<const std::string>(R"({"type":"pong"})");
    return text;
}

}  // namespace

void WebSocketHub::attach(std::shared_ptr<IServerLoop> loop) {
    std::lock_guard lock(_loopMutex);
    _loop = std::move(loop);
}

void WebSocketHub::detach() {
    {
        // The lock is held for the pointer alone. The loop is dropped before the registry is
        // cleared, so a broadcast that starts in between already finds no run.
        std::lock_guard lock(_loopMutex);
        _loop.reset();
    }
    _userConnections.clear();
}

// Hands out a shared copy taken under the lock, so the loop object stays alive for the caller even
// if detach() drops the member a moment later.
std::shared_ptr<IServerLoop> WebSocketHub::_currentLoop() const {
    std::lock_guard lock(_loopMutex);
    return _loop;
}

std::size_t WebSocketHub::connectionCount(const std::string& userId) {
    auto count = [this, &userId] {
        const auto user = _userConnections.find(userId);
        return user == _userConnections.end() ? std::size_t{0} : user->second.size();
    };
    const auto loop = _currentLoop();
    // Without a run there is no thread to ask, so the count is read here. On the server thread it
    // is read here as well: posting and then waiting would block the very thread that has to
    // answer.
    if (!loop || loop->runsInThisThread()) {
        return count();
    }
    auto answer = std::make_shared<std::promise<std::size_t>>();
    auto future = answer->get_future();
    loop->post([answer, count] { answer->set_value(count()); });
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        throw std::runtime_error("The server thread did not answer");
    }
    return future.get();
}

HttpResponse WebSocketHub::handleWebSocket(const HttpRequest& request) {
    // A userId whose encoding is malformed throws: the error layer answers it.
    const auto userId = readQueryParameter(request, "userId");
    // The user id is checked before the handshake, so a plain GET that lacks both is answered with
    // the 400.
    if (!userId) {
        return textResponse(400, "userId query parameter is required");
    }
    if (auto refusal = webSocketUpgradeRefusal(request)) {
        return *std::move(refusal);
    }

    auto callbacks = std::make_shared<WebSocketCallbacks>();
    // Registration waits for the channel to open. A handshake that never completes leaves no trace
    // in the registry.
    callbacks->onOpen = [this, userId = *userId](const std::shared_ptr<IWebSocketChannel>& channel) {
        _userConnections[userId].push_back(channel);
        _log.logInfo(std::string(logPrefix) + "WebSocket connected for userId: " + userId);
    };
    callbacks->onMessage = [this](const std::shared_ptr<IWebSocketChannel>& channel, std::string_view data,
                                  bool isText) { _onWebSocketMessage(channel, data, isText); };
    // The transport may report an error and then the end of the same connection; _removeConnection
    // does nothing for a channel or user it no longer finds, so both callbacks can call it.
    callbacks->onError = [this, userId = *userId](const std::shared_ptr<IWebSocketChannel>& channel,
                                                  const std::string& errorText) {
        _log.logWarning(std::string(logPrefix) + "WebSocket error for userId " + userId + ": " + errorText);
        _removeConnection(channel, userId);
    };
    callbacks->onDone = [this, userId = *userId](const std::shared_ptr<IWebSocketChannel>& channel) {
        _removeConnection(channel, userId);
        _log.logInfo(std::string(logPrefix) + "WebSocket disconnected for userId: " + userId);
    };

    // The 101 response carries the callbacks out of this method; they hold a pointer to this hub,
    // which must therefore outlive the connections.
    HttpResponse upgrade;
    upgrade.status = 101;
    upgrade.webSocketUpgrade = std::move(callbacks);
    return upgrade;
}

void WebSocketHub::_onWebSocketMessage(const std::shared_ptr<IWebSocketChannel>& channel, std::string_view data,
                                       bool isText) {
    // The throws below serve as jumps to the one warning at the end, which also takes malformed
    // JSON and a failed pong. The connection stays registered in each of these cases.
    try {
        if (!isText) {
            throw std::invalid_argument("Binary message where a text message was expected");
        }
        const Json message = Json::parse(data);
        if (!message.is_object()) {
            throw std::invalid_argument("Message is not a JSON object");
        }
        const auto type = message.find("type");
        if (type == message.end() || type->is_null()) {
            return;
        }
        if (!type->is_string()) {
            throw std::invalid_argument("Message type is not a string");
        }
        // Comparison is exact: "Ping" or any other type is ignored without a log line.
        if (type->get_ref<const std::string&>() == "ping") {
            channel->send(pongText());
        }
    } catch (...) {
        _log.logWarning(std::string(logPrefix) +
                        "Error processing WebSocket message: " + errorText(std::current_exception()));
    }
}

void WebSocketHub::_removeConnection(const std::shared_ptr<IWebSocketChannel>& channel, const std::string& userId) {
    const auto user = _userConnections.find(userId);
    if (user == _userConnections.end()) {
        return;
    }
    // Channels are compared by pointer, so other connections of the same user stay, in the order
    // they connected.
    std::erase(user->second, channel);
    if (user->second.empty()) {
        _userConnections.erase(user);
    }
}

void WebSocketHub::broadcastEvent(const WebSocketEventEntity& event, const std::string& userId) {
    const auto loop = _currentLoop();
    if (!loop) {
        return;  // not running: no connection can receive it
    }
    // Even a call from the server thread goes through the queue. The registry is then read in the
    // task, so connections opened or closed before it runs are taken into account.
    loop->post([this, event, userId] { _broadcastEventOnServerThread(event, userId); });
}

void WebSocketHub::_broadcastEventOnServerThread(const WebSocketEventEntity& event, const std::string& userId) {
    const auto user = _userConnections.find(userId);
    // This check comes before the id and the JSON are made. It also means no repeats are
    // scheduled: a device that connects 100 ms later does not receive this event at all.
    if (user == _userConnections.end() || user->second.empty()) {
        return;
    }
    const WebSocketEventEntity stamped =
        event.eventId && !event.eventId->empty() ? event : event.copyWithEventId(generateUuidV4());
    const auto text = std::make_shared<const std::string>(toJsonText(stamped.toJson()));

    _broadcastMessageToUserConnections(text, userId);
    // The loop is fetched again because the run may have been detached since the task was posted;
    // the first copy has then gone out and the repeats are left off.
    const auto loop = _currentLoop();
    if (!loop) {
        return;
    }
    for (const auto delay : repeatedSendDelays) {
        loop->postAfter(delay, [this, text, userId] { _broadcastMessageToUserConnections(text, userId); });
    }
}

void WebSocketHub::_broadcastMessageToUserConnections(const std::shared_ptr<const std::string>& messageText,
                                                      const std::string& userId) {
    // The repeats enter here too, so the user may have disconnected since the first send; the
    // lookup then ends the matter quietly.
    const auto user = _userConnections.find(userId);
    if (user == _userConnections.end() || user->second.empty()) {
        return;
    }
    std::vector<std::shared_ptr<IWebSocketChannel>> failed;
    for (const auto& channel : user->second) {
        // The try surrounds a single send, so one broken channel does not keep the event from the
        // user's other devices.
        try {
            channel->send(messageText);
        } catch (...) {
            _log.logWarning(std::string(logPrefix) +
                            "Error broadcasting to WebSocket: " + errorText(std::current_exception()));
            failed.push_back(channel);
        }
    }
    // Each removal looks the user up again by id, which matters when the last channel fails and
    // the whole entry disappears. A removed channel is also left out of the later copies.
    for (const auto& channel : failed) {
        _removeConnection(channel, userId);
    }
}

}  // namespace quorvel
