/*
 * Drives a Beast WebSocket stream from a blocking test. The constructor connects and shakes hands
 * on the calling thread, queues the first read and only then starts the thread that runs the
 * io_context; from there on the stream is used through handlers on that thread. The read handler
 * files messages and the end of the connection under a mutex and signals a condition variable, on
 * which the receiving and waiting methods sleep. Sends are posted to the same loop and waited for
 * through a future.
 */
#include "tests/support/websocket_test_client.hpp"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace quorvel::test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

class WebSocketTestClient::Impl : public std::enable_shared_from_this<Impl> {
  public:
    net::io_context ioc;
    // Built from ioc, so it must stay declared after it.
    websocket::stream<tcp::socket> ws{ioc};
    beast::flat_buffer buffer;
    std::thread thread;

    // Guards the queue and the three end-of-connection fields below, which the loop thread writes
    // and the test thread reads.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> messages;
    bool ended{false};
    bool closedByFrame{false};
    std::optional<int> code;

    void readNext() {
        // The handler owns a reference to the Impl, so the buffer and stream outlive the pending
        // read.
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            std::lock_guard lock(self->mutex);
            if (ec) {
                self->ended = true;
                // This error means a close frame arrived; a dropped connection gives another error
                // and leaves closedByFrame false.
                if (ec == websocket::error::closed) {
                    self->closedByFrame = true;
                    const auto reason = self->ws.reason();
                    if (reason.code != websocket::close_code::none) {
                        self->code = reason.code;
                    }
                }
                self->changed.notify_all();
                return;
            }
            self->messages.push_back(beast::buffers_to_string(self->buffer.data()));
            // The read appends to the buffer, so without this the next message would start with
            // the old one.
            self->buffer.consume(self->buffer.size());
            self->changed.notify_all();
            // Starting the next read under the lock cannot deadlock: its handler is never called
            // from within async_read.
            self->readNext();
        });
    }

    void write(const std::string& payload, bool text) {
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        // Shared ownership keeps the bytes alive until the asynchronous write has finished with
        // them.
        auto data = std::make_shared<const std::string>(payload);
        net::post(ioc, [this, data, text, done] {
            ws.text(text);
            ws.async_write(net::buffer(*data), [data, done](beast::error_code ec, std::size_t) {
                if (ec) {
                    done->set_exception(
                        std::make_exception_ptr(std::runtime_error("write failed: " + ec.message())));
                } else {
                    done->set_value();
                }
            });
        });
        // Once the loop has ended, the posted write does not run, so the wait has to be bounded.
        if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            throw std::runtime_error("write did not complete (connection ended?)");
        }
        // Rethrows the write error stored by the handler, if there was one.
        future.get();
    }
};

WebSocketTestClient::WebSocketTestClient(std::uint16_t port, const std::string& target)
    : _impl(std::make_shared<Impl>()) {
    try {
        tcp::resolver resolver(_impl->ioc);
        net::connect(_impl->ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
        _impl->ws.handshake("127.0.0.1:" + std::to_string(port), target);
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("WebSocket handshake failed: ") + error.what());
    }
    // Must come before run(), which returns at once when there is no work.
    _impl->readNext();
    _impl->thread = std::thread([impl = _impl] { impl->ioc.run(); });
}

WebSocketTestClient::~WebSocketTestClient() {
    // Closing the socket makes the pending read fail, which leaves the loop without work and lets
    // join() return.
    net::post(_impl->ioc, [impl = _impl.get()] {
        beast::error_code ignored;
        impl->ws.next_layer().close(ignored);
    });
    _impl->thread.join();
    // Runs what was posted after the loop had ended, so that no handler is left holding the client.
    _impl->ioc.restart();
    _impl->ioc.run();
}

void WebSocketTestClient::sendText(const std::string& text) {
    _impl->write(text, true);
}

void WebSocketTestClient::sendBinary(const std::string& bytes) {
    _impl->write(bytes, false);
}

std::optional<std::string> WebSocketTestClient::receive(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_impl->mutex);
    // Messages queued before the end are still handed out after it; nullopt means a timeout or an
    // ended connection with an empty queue.
    _impl->changed.wait_for(lock, timeout, [this] { return !_impl->messages.empty() || _impl->ended; });
    if (_impl->messages.empty()) {
        return std::nullopt;
    }
    std::string message = std::move(_impl->messages.front());
    _impl->messages.pop_front();
    return message;
}

std::vector<std::string> WebSocketTestClient::receiveFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(_impl->mutex);
    // Waits on the end alone, so an arriving message does not cut the collection short.
    _impl->changed.wait_for(lock, duration, [this] { return _impl->ended; });
    std::vector<std::string> received(std::make_move_iterator(_impl->messages.begin()),
                                      std::make_move_iterator(_impl->messages.end()));
    _impl->messages.clear();
    return received;
}

bool WebSocketTestClient::waitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_impl->mutex);
    return _impl->changed.wait_for(lock, timeout, [this] { return _impl->ended; });
}

bool WebSocketTestClient::closedByServerFrame() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->closedByFrame;
}

std::optional<int> WebSocketTestClient::closeCode() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->code;
}

void WebSocketTestClient::close() {
    net::post(_impl->ioc, [impl = _impl.get()] {
        impl->ws.async_close(websocket::close_code::normal, [](beast::error_code) {});
    });
    // The end is noticed by the pending read; after five seconds this returns even if the
    // connection is still open.
    waitForEnd(std::chrono::seconds(5));
}

}  // namespace quorvel::test
