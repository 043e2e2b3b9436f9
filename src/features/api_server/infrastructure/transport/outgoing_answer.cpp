/*
 * Turns an HttpResponse into bytes for the socket and sends them over as many calls as the socket
 * needs. The constructor serializes the header once through Beast and takes over the text or the
 * file. sendSome keeps its place in two counters, one running across header and text, the other
 * through the file, so a call that stopped at a full socket is continued by the next one.
 */
#include "src/features/api_server/infrastructure/transport/outgoing_answer.hpp"

#include <string_view>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace quorvel {

namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;

template <typename Body>
void setStatusAndHeaders(http::response<Body>& message, const HttpResponse& answer, unsigned version,
                         bool keepAlive) {
    message.version(version);
    message.result(static_cast<unsigned>(answer.status));
    for (const auto& [name, value] : answer.headers) {
        // insert, unlike set, keeps an earlier field of the same name, so an answer can carry
        // several Set-Cookie lines.
        message.insert(name, value);
    }
    // Comes last: what Beast writes here depends on the version set above, and it adjusts a
    // Connection field that the headers may have brought.
    message.keep_alive(keepAlive);
}

// The header block of a message, as Beast writes it.
template <typename Body>
std::string serializeHeader(http::response<Body>& message) {
    std::string head;
    http::response_serializer<Body> serializer{message};
    // Without the split, header and body bytes could come out together and the body would end up
    // in the head.
    serializer.split(true);
    beast::error_code ec;
    while (!ec && !serializer.is_header_done()) {
        serializer.next(ec, [&](beast::error_code&, const auto& buffers) {
            const std::size_t size = beast::buffer_bytes(buffers);
            const std::size_t start = head.size();
            head.resize(start + size);
            boost::asio::buffer_copy(boost::asio::buffer(head.data() + start, size), buffers);
            // Until the bytes are consumed, the serializer offers the same ones again.
            serializer.consume(size);
        });
    }
    if (ec) {
        throw beast::system_error(ec);
    }
    return head;
}

}  // namespace

OutgoingAnswer::OutgoingAnswer(HttpResponse& answer, unsigned version, bool keepAlive, bool isHead) {
    if (answer.file && !isHead) {
        http::response<http::empty_body> header;
        setStatusAndHeaders(header, answer, version, keepAlive);
        header.content_length(answer.file->size());
        _keepAlive = header.keep_alive();
        _head = serializeHeader(header);
        _file = std::move(answer.file);
        return;
    }
    http::response<http::string_body> response;
    setStatusAndHeaders(response, answer, version, keepAlive);
    if (!isHead) {
        response.body() = std::move(answer.body);
    }
    response.prepare_payload();  // Content-Length from the body; "0" for HEAD
    _keepAlive = response.keep_alive();
    _head = serializeHeader(response);
    _text = std::move(response.body());
}

OutgoingAnswer::Progress OutgoingAnswer::sendSome(SocketHandle socket) {
    // An empty file counts as no file here: the header is not held back for bytes that will not
    // come.
    const std::uint64_t fileSize = _file ? _file->size() : 0;
    while (_sent < _head.size() + _text.size()) {
        // With a header of 200 bytes, a text of 50 and _sent at 220, head is empty and text starts
        // at its byte 20.
        const std::string_view head = _sent < _head.size() ? std::string_view(_head).substr(_sent) : "";
        const std::string_view text =
            std::string_view(_text).substr(_sent > _head.size() ? _sent - _head.size() : 0);
        // With a file to follow, the header waits for its first bytes, so that both leave in one segment.
        const SendResult result = sendTwoParts(socket, head, text, fileSize > 0);
        if (result.status != SendResult::Status::sent) {
            return result.status == SendResult::Status::wouldBlock ? Progress::blocked : Progress::failed;
        }
        _sent += result.bytes;
    }
    while (_fileSent < fileSize) {
        const SendResult result = sendFileBytes(socket, _file->descriptor(), _fileSent,
                                                static_cast<std::size_t>(fileSize - _fileSent));
        if (result.status != SendResult::Status::sent) {
            return result.status == SendResult::Status::wouldBlock ? Progress::blocked : Progress::failed;
        }
        if (result.bytes == 0) {
            return Progress::failed;  // shorter than announced
        }
    }
    return Progress::done;
}

}  // namespace quorvel
