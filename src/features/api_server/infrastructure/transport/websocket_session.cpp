/*
 * Carries one WebSocket from its opening handshake to its end, on the server thread, which is why
 * its flags and queue need no lock. One coroutine does the handshake and then reads, passing each
 * message to the callbacks. A second one is started when there is something to send; it empties
 * the queue, then sends the close frame if one was requested. A failure on the sending side closes
 * the socket, which makes the pending read fail, and so the read loop is the one place that
 * reports onDone.
 */
#include "src/features/api_server/infrastructure/transport/websocket_session.hpp"

#include <cstdint>
#include <string>

#include <boost/beast/websocket.hpp>

#include "src/core/errors/invalid_state_error.hpp"

namespace quorvel {
namespace {

namespace websocket = boost::beast::websocket;

// Messages from the devices are small JSON objects; anything larger ends the connection.
constexpr std::size_t maxIncomingMessageSize = 1024 * 1024;
// Beast applies this limit to the closing handshake too.
constexpr std::chrono::seconds handshakeTimeout{30};

// The end of a connection that is not a failure of it: a close from either side, or the peer going away.
bool isOrdinaryEnd(const beast::error_code& ec) {
    // operation_aborted is what pending operations get when closeSocket closes the socket here, so
    // an end brought about on this side is not reported as an error.
    return ec == websocket::error::closed || ec == net::error::eof || ec == net::error::connection_reset ||
           ec == net::error::operation_aborted || ec == net::error::broken_pipe ||
           ec == net::error::connection_aborted || ec == net::error::not_connected;
}

class BeastWebSocketSession final : public WebSocketSession,
                                    public IWebSocketChannel,
                                    public std::enable_shared_from_this<BeastWebSocketSession> {
  public:
    BeastWebSocketSession(HttpServer::Core& core, beast::tcp_stream stream,
                          std::shared_ptr<WebSocketCallbacks> callbacks)
        : _core(core)
        , _ws(std::move(stream))
        , _writeTimer(_ws.get_executor())
        , _callbacks(std::move(callbacks)) {}

    // Takes the pointer by value: the coroutine's frame owns the session while it runs, and the
    // core's list holds it only weakly.
    static net::awaitable<void> run(std::shared_ptr<BeastWebSocketSession> self,
                                    http::request<http::string_body> upgradeRequest) {
        co_await self->_run(std::move(upgradeRequest));
        // Needed for a failed handshake, after which _run returns without having set it.
        self->_sendingClosed = true;
        self->_core.webSocketFinished();
    }

    // Queues the message and returns without waiting for the device. Throws once sending has
    // ended, and also when this message takes the queue over a limit, in which case the connection
    // is dropped as well.
    void send(std::shared_ptr<const std::string> text) override {
        if (_sendingClosed) {
            throw InvalidStateError("WebSocket is closed");
        }
        _unsentBytes += text->size();
        _queue.push_back(std::move(text));
        // The message being written still counts, as it leaves the queue only after its write.
        // With a limit of 100 messages, the 101st one waiting ends the connection.
        if (_queue.size() > _core.limits.webSocketMaxUnsentMessages ||
            _unsentBytes > _core.limits.webSocketMaxUnsentBytes) {
            // The device has stopped reading: its messages would pile up without end.
            const std::string reason = "The device stopped reading: " + std::to_string(_queue.size()) +
                                       " messages (" + std::to_string(_unsentBytes) +
                                       " bytes) wait to be sent; the connection is dropped";
            // Keeps the read loop and the writer from calling onError for the same failure; onDone
            // still follows.
            _failed = true;  // told through the exception; its end is the ordinary one
            closeSocket();
            throw InvalidStateError(reason);
        }
        _startWriting();
    }

    void close() override { closeGracefully(); }

    // Before the handshake is done no close frame can be sent, so the socket is simply closed.
    // Afterwards the first call refuses further messages and lets the queued ones go out before
    // the close frame; later calls do nothing.
    void closeGracefully() override {
        if (!_open) {
            closeSocket();  // still in the opening handshake
            return;
        }
        if (_sendingClosed) {
            return;
        }
        _sendingClosed = true;
        _closeRequested = true;
        _startWriting();
    }

    void closeSocket() override {
        _sendingClosed = true;
        beast::error_code ignored;
        beast::get_lowest_layer(_ws).socket().close(ignored);
    }

  private:
    net::awaitable<void> _run(http::request<http::string_body> upgradeRequest) {
        auto self = shared_from_this();
        beast::get_lowest_layer(_ws).expires_never();  // the WebSocket's own timeouts apply from here
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = handshakeTimeout;
        // A device may stay silent for as long as it likes. One that no longer takes data is
        // noticed by the timer in _watchWrite.
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        _ws.set_option(timeouts);
        _ws.read_message_max(maxIncomingMessageSize);
        _ws.text(true);

        beast::error_code ec;
        // The HTTP side has already read the request, so it is passed in instead of being read
        // from the stream.
        co_await _ws.async_accept(upgradeRequest, net::redirect_error(net::use_awaitable, ec));
        if (ec) {
            co_return;  // the handshake failed: Beast has answered 400, or the peer went away
        }
        // Set before onOpen, so that a close() made inside the callback sends a close frame rather
        // than cutting the socket.
        _open = true;
        _callbacks->onOpen(self);

        beast::flat_buffer buffer;
        for (;;) {
            co_await _ws.async_read(buffer, net::redirect_error(net::use_awaitable, ec));
            if (ec) {
                break;
            }
            const auto data = buffer.cdata();
            // The view points into the buffer and ends with the consume below: a callback that
            // needs the text later must copy it.
            _callbacks->onMessage(self, std::string_view(static_cast<const char*>(data.data()), data.size()),
                                  _ws.got_text());
            // Otherwise the next message would be appended to this one.
            buffer.consume(buffer.size());
        }
        // Set before the callbacks, so that a send from within them throws instead of queueing a
        // message.
        _sendingClosed = true;
        if (!isOrdinaryEnd(ec) && !_failed) {
            _failed = true;
            _callbacks->onError(self, ec.message());
        }
        _callbacks->onDone(self);
    }

    void _startWriting() {
        // Beast allows one write at a time. While a writer runs, new messages and a close request
        // are only recorded, and it picks them up itself.
        if (_writing || (_queue.empty() && !_closeRequested)) {
            return;
        }
        _writing = true;
        net::co_spawn(_ws.get_executor(), _writeQueued(shared_from_this()),
                      [&core = _core](const std::exception_ptr& error) {
                          core.logEscapedError("WebSocket writer", error);
                      });
    }

    static net::awaitable<void> _writeQueued(std::shared_ptr<BeastWebSocketSession> self) {
        beast::error_code ec;
        while (!self->_queue.empty()) {
            // This copy keeps the text alive through the write and for the size taken after
            // pop_front.
            const std::shared_ptr<const std::string> text = self->_queue.front();
            self->_watchWrite();
            co_await self->_ws.async_write(net::buffer(*text), net::redirect_error(net::use_awaitable, ec));
            self->_endWatchingWrite();
            self->_queue.pop_front();
            self->_unsentBytes -= text->size();
            if (ec) {
                self->_failWrite(ec);
                co_return;
            }
        }
        if (self->_closeRequested) {
            self->_closeRequested = false;
            co_await self->_ws.async_close(websocket::close_code::none,
                                           net::redirect_error(net::use_awaitable, ec));
            // The read loop sees the end of the connection and reports it.
        }
        // No message can be missed: without a close there is no suspension since the queue was
        // found empty, and after a close request send refuses.
        self->_writing = false;
    }

    // A write that the device does not take within the timeout ends the connection.
    void _watchWrite() {
        // The first write gets number 1 and its end moves the counter to 2, so a timer handler for
        // 1 that was already queued, and could no longer be cancelled, does nothing. The next
        // write gets 3.
        const auto write = ++_writeNumber;
        _writeTimer.expires_after(_core.limits.webSocketWriteTimeout);
        _writeTimer.async_wait([weak = weak_from_this(), write](const beast::error_code& ec) {
            const auto self = weak.lock();
            // A write that completed just as the timer fired has moved the number on.
            if (ec || !self || self->_writeNumber != write) {
                return;
            }
            self->_dropStalled();
        });
    }
    void _endWatchingWrite() {
        ++_writeNumber;
        _writeTimer.cancel();
    }
    void _dropStalled() {
        if (_failed) {
            return;
        }
        _failed = true;
        _sendingClosed = true;
        _callbacks->onError(shared_from_this(),
                            "The device stopped reading: a message waited more than " +
                                std::to_string(_core.limits.webSocketWriteTimeout.count()) +
                                " ms to be sent; the connection is dropped");
        // The stalled write now ends with an error, and _failWrite drops the rest of the queue.
        closeSocket();
    }

    void _failWrite(const beast::error_code& ec) {
        _queue.clear();
        _unsentBytes = 0;
        _writing = false;
        if (!_failed && !isOrdinaryEnd(ec)) {
            _failed = true;
            _callbacks->onError(shared_from_this(), ec.message());
        }
        // Ends the pending read too, and with it the session.
        closeSocket();
    }

    HttpServer::Core& _core;
    websocket::stream<beast::tcp_stream> _ws;
    net::steady_timer _writeTimer;
    std::uint64_t _writeNumber{0};
    std::shared_ptr<WebSocketCallbacks> _callbacks;
    std::deque<std::shared_ptr<const std::string>> _queue;
    std::size_t _unsentBytes{0};  // of the messages in the queue
    bool _open{false};
    bool _writing{false};
    bool _closeRequested{false};
    bool _sendingClosed{false};
    bool _failed{false};
};

}  // namespace

void startWebSocketSession(HttpServer::Core& core, beast::tcp_stream stream,
                           http::request<http::string_body> upgradeRequest,
                           std::shared_ptr<WebSocketCallbacks> callbacks) {
    auto session = std::make_shared<BeastWebSocketSession>(core, std::move(stream), std::move(callbacks));
    // Counted before the coroutine starts, as its end takes the session off the count again
    // through webSocketFinished.
    core.addWebSocket(session);
    net::co_spawn(
        core.ioc, BeastWebSocketSession::run(session, std::move(upgradeRequest)),
        [&core](const std::exception_ptr& error) { core.logEscapedError("WebSocket session", error); });
}

}  // namespace quorvel
