#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::test {

struct HttpTestResponse {
    int status{0};
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers;  // as received
    std::string body;

    // Case-insensitive; none when absent.
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
    [[nodiscard]] bool hasHeader(std::string_view name) const { return header(name).has_value(); }
};

// A blocking HTTP/1.1 client over one raw TCP connection to 127.0.0.1, for tests against a real server.
// Requests can be sent well-formed (request) or byte for byte (sendRaw + readResponse), so malformed input
// can be tried too. Every wait is bounded by the timeout; a timeout or a refused connection throws
// std::runtime_error.
class HttpTestClient {
  public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    // receiveBufferBytes, when not 0, shrinks the socket's receive buffer: a client that stops reading
    // then holds up the server's writes after a few kilobytes.
    explicit HttpTestClient(std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(10),
                            int receiveBufferBytes = 0);
    ~HttpTestClient();
    HttpTestClient(const HttpTestClient&) = delete;
    HttpTestClient& operator=(const HttpTestClient&) = delete;

    // Sends one request (with Host, and Content-Length when there is a body or the method is POST, PUT or
    // PATCH) and reads its final response (interim 1xx responses are skipped). The connection stays open.
    HttpTestResponse request(std::string_view method, std::string_view target, const Headers& headers = {},
                             std::string_view body = {});

    void sendRaw(std::string_view bytes);

    // Reads one response. For a HEAD request pass isHeadRequest: no body is read then.
    HttpTestResponse readResponse(bool isHeadRequest = false);

    // Whether the server closes the connection (end of stream or reset) within the timeout, discarding
    // anything still received.
    bool waitForClose(std::chrono::milliseconds timeout);

    // Closes the sending side (the server sees the end of the stream).
    void shutdownSending();

    [[nodiscard]] std::uint16_t port() const { return _port; }

  private:
    std::size_t _readSome();  // appends to _buffer; 0 at the end of the stream
    void _readUntil(std::string_view delimiter);
    void _readExactly(std::size_t count);

    struct Connection;  // the socket, over Boost.Asio
    std::unique_ptr<Connection> _connection;
    std::uint16_t _port;
    std::chrono::milliseconds _timeout;
    std::string _buffer;
};

// One request on a fresh connection.
HttpTestResponse httpRequest(std::uint16_t port, std::string_view method, std::string_view target,
                             const HttpTestClient::Headers& headers = {}, std::string_view body = {});

}  // namespace quorvel::test
