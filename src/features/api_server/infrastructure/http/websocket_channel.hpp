#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel {

// One open WebSocket connection, seen from the server thread. Every call must be made on the server
// thread (IServerLoop).
class IWebSocketChannel {
  public:
    virtual ~IWebSocketChannel() = default;

    // Queues one text frame; frames leave in the order queued, one write at a time. The same text may be
    // queued on many channels without being copied. Throws InvalidStateError once the channel's sending
    // side is closed (after close(), a failure, or the end of the connection), and when the device has
    // stopped reading: too many frames wait to be sent (the transport's limits), and the connection is
    // dropped. A write that the device does not take in time drops the connection too, through onError.
    virtual void send(std::shared_ptr<const std::string> text) = 0;

    // Closes the sending side: the queued frames are sent, then a close frame without code or reason.
    virtual void close() = 0;
};

// The life of an accepted WebSocket, reported by the transport on the server thread, in this order:
// onOpen once; onMessage for each message; onError for a failure of the connection; onDone once at the end
// (also after onError, and after a close from either side).
struct WebSocketCallbacks {
    std::function<void(const std::shared_ptr<IWebSocketChannel>&)> onOpen;
    // isText is false for a binary message.
    std::function<void(const std::shared_ptr<IWebSocketChannel>&, std::string_view data, bool isText)>
        onMessage;
    std::function<void(const std::shared_ptr<IWebSocketChannel>&, const std::string& errorText)> onError;
    std::function<void(const std::shared_ptr<IWebSocketChannel>&)> onDone;
};

}  // namespace quorvel
