/*
 * A blocking HTTP/1.1 client for one connection to a server on the loopback address. request()
 * sends a message and calls readResponse(), which takes the head and body out of _buffer;
 * _readSome() fills that from the socket. Bytes beyond a response stay buffered for the next one,
 * so responses must be read in the order of their requests. Timeouts, failed sends and early
 * closes end in std::runtime_error.
 */
#include "tests/support/http_test_client.hpp"

#include <stdexcept>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

namespace quorvel::test {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values other than EOF, which a plain char may
        // hold, hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

// The first match wins; for a repeated field, go through headers instead.
std::optional<std::string> HttpTestResponse::header(std::string_view name) const {
    for (const auto& [fieldName, value] : headers) {
        if (equalsIgnoringCase(fieldName, name)) {
            return value;
        }
    }
    return std::nullopt;
}

struct HttpTestClient::Connection {
    boost::asio::io_context context;
    // Declared after context, so that it is destroyed first: a socket must not outlive its
    // io_context.
    boost::asio::ip::tcp::socket socket{context};
};

HttpTestClient::HttpTestClient(std::uint16_t port, std::chrono::milliseconds timeout, int receiveBufferBytes)
    : _connection(std::make_unique<Connection>()), _port(port), _timeout(timeout) {
    using boost::asio::ip::tcp;
    boost::system::error_code error;
    _connection->socket.open(tcp::v4(), error);
    if (error) {
        throw std::runtime_error("socket() failed: " + error.message());
    }
    if (receiveBufferBytes > 0) {  // before connecting, so that the window offered is small from the start
        _connection->socket.set_option(tcp::socket::receive_buffer_size(receiveBufferBytes), error);
    }
    _connection->socket.connect({boost::asio::ip::address_v4::loopback(), port}, error);
    if (error) {
        throw std::runtime_error("connect() failed: " + error.message());
    }
    _connection->socket.set_option(tcp::no_delay(true), error);
}

// Defined here because unique_ptr needs the complete Connection to delete it.
HttpTestClient::~HttpTestClient() = default;

HttpTestResponse HttpTestClient::request(std::string_view method, std::string_view target,
                                         const Headers& headers, std::string_view body) {
    std::string text;
    text.reserve(256 + body.size());
    text.append(method).append(" ").append(target).append(" HTTP/1.1\r\n");
    text.append("Host: 127.0.0.1:").append(std::to_string(_port)).append("\r\n");
    bool hasLength = false;
    for (const auto& [name, value] : headers) {
        text.append(name).append(": ").append(value).append("\r\n");
        // A framing header from the caller suppresses the automatic one, so a test can send a
        // chunked body or a length that doesn't match.
        hasLength = hasLength || equalsIgnoringCase(name, "Content-Length") ||
                    equalsIgnoringCase(name, "Transfer-Encoding");
    }
    // An empty POST still gets "Content-Length: 0", while a GET without a body gets no length.
    if (!hasLength && (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH")) {
        text.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
    }
    text.append("\r\n").append(body);
    sendRaw(text);
    for (;;) {
        HttpTestResponse response = readResponse(method == "HEAD");
        // Interim responses such as 100 are skipped; 101 is final, since the connection then
        // changes protocol.
        if (response.status >= 200 || response.status == 101) {
            return response;
        }
    }
}

void HttpTestClient::sendRaw(std::string_view bytes) {
    boost::system::error_code error;
    boost::asio::write(_connection->socket, boost::asio::buffer(bytes.data(), bytes.size()), error);
    if (error) {
        throw std::runtime_error("send() failed: " + error.message());
    }
}

// Appends what one read yields to _buffer and returns its size; 0 means that the server closed or
// reset the connection. The read is asynchronous only so that _timeout can bound it.
std::size_t HttpTestClient::_readSome() {
    char chunk[65536];
    bool done = false;
    boost::system::error_code error;
    std::size_t received = 0;
    _connection->socket.async_read_some(boost::asio::buffer(chunk),
                                        [&](boost::system::error_code result, std::size_t count) {
                                            error = result;
                                            received = count;
                                            done = true;
                                        });
    auto& context = _connection->context;
    // A context that ran out of work stays stopped, and without a restart the next run would
    // return at once.
    context.restart();
    context.run_for(_timeout);
    if (!done) {
        // The handler refers to this function's locals, so the pending read has to finish before
        // the exception destroys them.
        _connection->socket.cancel();
        context.restart();
        context.run();  // the cancelled read ends
        throw std::runtime_error("timed out waiting for the server");
    }
    if (error == boost::asio::error::eof || error == boost::asio::error::connection_reset) {
        return 0;
    }
    if (error) {
        throw std::runtime_error("recv() failed: " + error.message());
    }
    _buffer.append(chunk, received);
    return received;
}

void HttpTestClient::_readUntil(std::string_view delimiter) {
    while (_buffer.find(delimiter) == std::string::npos) {
        if (_readSome() == 0) {
            throw std::runtime_error("connection closed before a complete response");
        }
    }
}

// Leaves at least count bytes in _buffer; more may be there already, and callers remove just their
// own part.
void HttpTestClient::_readExactly(std::size_t count) {
    while (_buffer.size() < count) {
        if (_readSome() == 0) {
            throw std::runtime_error("connection closed before the end of the body");
        }
    }
}

HttpTestResponse HttpTestClient::readResponse(bool isHeadRequest) {
    _readUntil("\r\n\r\n");
    const std::size_t headerEnd = _buffer.find("\r\n\r\n");
    const std::string head = _buffer.substr(0, headerEnd);
    _buffer.erase(0, headerEnd + 4);

    HttpTestResponse response;
    std::size_t lineEnd = head.find("\r\n");
    const std::string statusLine = head.substr(0, lineEnd);
    // "HTTP/1.1 200 OK"
    const std::size_t firstSpace = statusLine.find(' ');
    if (firstSpace == std::string::npos || !statusLine.starts_with("HTTP/")) {
        throw std::runtime_error("malformed status line: " + statusLine);
    }
    // In the example the space is at 8, so the status is read from 9 and the reason from 13.
    response.status = std::stoi(statusLine.substr(firstSpace + 1, 3));
    if (statusLine.size() > firstSpace + 5) {
        response.reason = statusLine.substr(firstSpace + 5);
    }
    while (lineEnd != std::string::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line = std::string_view(head).substr(
            start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            response.headers.emplace_back(std::string(line.substr(0, colon)),
                                          std::string(trim(line.substr(colon + 1))));
        }
    }

    // These responses have no body, whatever their headers say. A HEAD response may state the
    // length of a body that is not sent, and waiting for it would time out.
    if (isHeadRequest || response.status < 200 || response.status == 204 || response.status == 304) {
        return response;
    }
    if (const auto encoding = response.header("Transfer-Encoding");
        encoding && equalsIgnoringCase(*encoding, "chunked")) {
        for (;;) {
            _readUntil("\r\n");
            const std::size_t sizeEnd = _buffer.find("\r\n");
            // The size is hexadecimal, so "1a" means 26; parsing stops at the first other
            // character, such as the ";" of an extension.
            const std::size_t size = std::stoul(_buffer.substr(0, sizeEnd), nullptr, 16);
            _buffer.erase(0, sizeEnd + 2);
            // The 2 covers the line break after the data: for size 5, 7 bytes are read and
            // removed, and 5 go to the body.
            _readExactly(size + 2);
            response.body.append(_buffer, 0, size);
            _buffer.erase(0, size + 2);
            if (size == 0) {
                return response;
            }
        }
    }
    if (const auto length = response.header("Content-Length")) {
        const std::size_t size = std::stoul(*length);
        _readExactly(size);
        response.body = _buffer.substr(0, size);
        _buffer.erase(0, size);
        return response;
    }
    // With neither framing header, the body lasts until the server closes the connection.
    while (_readSome() != 0) {
    }
    response.body = std::move(_buffer);
    _buffer.clear();
    return response;
}

// Discards what still arrives. The timeout bounds each read, so it starts anew after received
// data; a receive error also gives false.
bool HttpTestClient::waitForClose(std::chrono::milliseconds timeout) {
    const auto saved = _timeout;
    _timeout = timeout;
    try {
        while (_readSome() != 0) {
            _buffer.clear();
        }
        _timeout = saved;
        return true;
    } catch (const std::runtime_error&) {
        _timeout = saved;
        return false;
    }
}

// Closes the sending direction only: the server sees the end of input, and its response can still
// be read.
void HttpTestClient::shutdownSending() {
    boost::system::error_code ignored;
    _connection->socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
}

HttpTestResponse httpRequest(std::uint16_t port, std::string_view method, std::string_view target,
                             const HttpTestClient::Headers& headers, std::string_view body) {
    // The connection lasts for this one request and closes when client goes out of scope.
    HttpTestClient client(port);
    return client.request(method, target, headers, body);
}

}  // namespace quorvel::test
