#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {

// A WebSocket client (Boost.Beast) for tests against a real server on 127.0.0.1. It reads on its own
// thread and keeps every message received, so a test can wait for the next one with a timeout or collect
// what arrives during a while.
class WebSocketTestClient {
  public:
    // Connects and completes the opening handshake for target (e.g. "/api/ws?userId=u1"). Throws
    // std::runtime_error when the connection or the handshake fails.
    WebSocketTestClient(std::uint16_t port, const std::string& target);
    ~WebSocketTestClient();
    WebSocketTestClient(const WebSocketTestClient&) = delete;
    WebSocketTestClient& operator=(const WebSocketTestClient&) = delete;

    void sendText(const std::string& text);
    void sendBinary(const std::string& bytes);

    // The next message (text or binary payload), waiting at most timeout; none when nothing came.
    std::optional<std::string> receive(std::chrono::milliseconds timeout);

    // Every message that arrives within the duration (and those already waiting).
    std::vector<std::string> receiveFor(std::chrono::milliseconds duration);

    // Waits until the connection has ended; true when it did within the timeout.
    bool waitForEnd(std::chrono::milliseconds timeout);

    // After the end: whether the server sent a close frame, and its code (none for a frame without code).
    [[nodiscard]] bool closedByServerFrame() const;
    [[nodiscard]] std::optional<int> closeCode() const;

    // Starts the client's close handshake (code 1000) and waits for the end of the connection.
    void close();

    class Impl;

  private:
    std::shared_ptr<Impl> _impl;
};

}  // namespace quorvel::test
