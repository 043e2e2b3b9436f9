/*
 * Answers WebSocket handshakes for a user id, keeps the open channels in _userConnections and
 * sends events to them. A handshake that passes yields a 101 response carrying callbacks; the
 * channel enters the registry only when onOpen runs, and leaves it through onError, onDone or a
 * failed broadcast. An event goes from _broadcastEvent to the server loop, is turned into JSON
 * text once there, and that same text is sent at once and again by two timers. Incoming messages
 * take a separate path, on which a ping is answered with a pong.
 */
#include "src/core/errors/error_text.hpp"
#include "src/core/util/uuid.hpp"
#include "src/features/api_server/infrastructure/http/query_parameters.hpp"
#include "src/features/api_server/infrastructure/http/websocket_upgrade.hpp"
#include "src/features/api_server/application/services/api_server_service.hpp"

namespace quorvel {
namespace {

// Both delays count from the first send, since the two timers are set together: the copies go out
// at 0, 300 and 1200 ms, not at 1500.
constexpr std::chrono::milliseconds repeatedSendDelays[] = {std::chrono::milliseconds(300),
                                                            std::chrono::milliseconds(1200)};

const std::shared_ptr<const std::string>& pongText() {
    static const auto text = std::make_shared<const std::string>(R"({"type":"pong"})");
    return text;
}

}  // namespace

HttpResponse ApiServerService::_handleWebSocket(const HttpRequest& request) {
    // A userId whose encoding is malformed throws: the error layer answers it.
    const auto userId = readQueryParameter(request, "userId");
    if (!userId) {
        return textResponse(400, "userId query parameter is required");
    }
    if (auto refusal = webSocketUpgradeRefusal(request)) {
        return *std::move(refusal);
    }

    auto callbacks = std::make_shared<WebSocketCallbacks>();
    // The callbacks run after this method has returned, so they hold their own copy of the user
    // id.
    callbacks->onOpen = [this, userId = *userId](const std::shared_ptr<IWebSocketChannel>& channel) {
        auto& channels = _userConnections[userId];
        channels.push_back(channel);
        _logRepository.logInfo("[DEBUG] ApiServerService: WebSocket connected for userId: " + userId);
    };
    callbacks->onMessage = [this](const std::shared_ptr<IWebSocketChannel>& channel, std::string_view data,
                                  bool isText) {
        _onWebSocketMessage(channel, data, isText);
    };
    // An error and the end of a connection both remove the channel. Whichever comes second finds
    // nothing left to remove, so their order does not matter.
    callbacks->onError = [this, userId = *userId](const std::shared_ptr<IWebSocketChannel>& channel,
                                                  const std::string& errorText) {
        _logRepository.logWarning("[DEBUG] ApiServerService: WebSocket error for userId " + userId + ": " +
                                  errorText);
        _removeConnection(channel, userId);
    };
    callbacks->onDone = [this, userId = *userId](const std::shared_ptr<IWebSocketChannel>& channel) {
        _removeConnection(channel, userId);
        _logRepository.logInfo("[DEBUG] ApiServerService: WebSocket disconnected for userId: " + userId);
    };

    HttpResponse upgrade;
    upgrade.status = 101;
    upgrade.webSocketUpgrade = std::move(callbacks);
    return upgrade;
}

void ApiServerService::_onWebSocketMessage(const std::shared_ptr<IWebSocketChannel>& channel,
                                           std::string_view data, bool isText) {
    // A bad message costs only a warning: whatever is thrown here, by the parser or by the send as
    // well, stops at the catch below and leaves the channel registered.
    try {
        if (!isText) {
            throw std::invalid_argument("Binary message where a text message was expected");
        }
        const Json message = Json::parse(data);
        if (!message.is_object()) {
            throw std::invalid_argument("Message is not a JSON object");
        }
        const auto type = message.find("type");
        // {} and {"type":null} are passed over in silence, as is an unknown type such as "hello";
        // {"type":5} goes on to the warning.
        if (type == message.end() || type->is_null()) {
            return;
        }
        if (!type->is_string()) {
            throw std::invalid_argument("Message type is not a string");
        }
        if (type->get_ref<const std::string&>() == "ping") {
            channel->send(pongText());
        }
    } catch (...) {
        _logRepository.logWarning("[DEBUG] ApiServerService: Error processing WebSocket message: " +
                                  errorText(std::current_exception()));
    }
}

void ApiServerService::_removeConnection(const std::shared_ptr<IWebSocketChannel>& channel,
                                         const std::string& userId) {
    const auto user = _userConnections.find(userId);
    if (user == _userConnections.end()) {
        return;
    }
    std::erase(user->second, channel);
    // A user's entry goes with the last channel, so the map does not keep growing with ids that
    // are no longer connected.
    if (user->second.empty()) {
        _userConnections.erase(user);
    }
}

void ApiServerService::_broadcastEvent(const WebSocketEventEntity& event, const std::string& userId) {
    const auto loop = _currentLoop();
    if (!loop) {
        return;  // not running: no connection can receive it
    }
    // The event and the user id are copied into the task, because the caller's references may be
    // gone by the time the loop runs it.
    loop->post([this, event, userId] { _broadcastEventOnServerThread(event, userId); });
}

void ApiServerService::_broadcastEventOnServerThread(const WebSocketEventEntity& event,
                                                     const std::string& userId) {
    const auto user = _userConnections.find(userId);
    if (user == _userConnections.end() || user->second.empty()) {
        return;
    }
    // An empty eventId counts as missing. The id is settled before the text is built, so all three
    // copies carry the same one.
    const WebSocketEventEntity stamped =
        event.eventId && !event.eventId->empty() ? event : event.copyWithEventId(generateUuidV4());
    const auto text = std::make_shared<const std::string>(toJsonText(stamped.toJson()));

    _broadcastMessageToUserConnections(text, userId);
    const auto loop = _currentLoop();
    if (!loop) {
        return;
    }
    // The timers keep the text and the user id, not the channels. A device that connects 500 ms
    // after the first send therefore still gets the copy at 1200 ms.
    for (const auto delay : repeatedSendDelays) {
        loop->postAfter(delay, [this, text, userId] { _broadcastMessageToUserConnections(text, userId); });
    }
}

void ApiServerService::_broadcastMessageToUserConnections(
    const std::shared_ptr<const std::string>& messageText, const std::string& userId) {
    const auto user = _userConnections.find(userId);
    if (user == _userConnections.end() || user->second.empty()) {
        return;
    }
    // Failed channels are set aside and removed after the loop: erasing one during it would
    // invalidate the iteration, and erasing the last would destroy the vector itself.
    std::vector<std::shared_ptr<IWebSocketChannel>> failed;
    for (const auto& channel : user->second) {
        try {
            channel->send(messageText);
        } catch (...) {
            _logRepository.logWarning("[DEBUG] ApiServerService: Error broadcasting to WebSocket: " +
                                      errorText(std::current_exception()));
            failed.push_back(channel);
        }
    }
    for (const auto& channel : failed) {
        _removeConnection(channel, userId);
    }
}

}  // namespace quorvel
