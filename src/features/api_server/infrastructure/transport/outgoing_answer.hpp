#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "src/core/platform/open_file.hpp"
#include "src/core/platform/transport_socket.hpp"
#include "src/features/api_server/infrastructure/http/http_response.hpp"

namespace quorvel {

// An HTTP answer in its wire form, and how much of it has been sent: the header (with Content-Length),
// then the text body or the file's first size() bytes, sent straight from the file (sendfile). Sending
// never waits: it stops where the socket takes no more, and goes on from there at the next call. Any
// thread may send, one at a time.
class OutgoingAnswer {
  public:
    enum class Progress { done, blocked, failed };

    // Takes the body (text or file) out of answer. A HEAD request gets the header alone, with a zero
    // Content-Length. version is the request's HTTP version times ten.
    OutgoingAnswer(HttpResponse& answer, unsigned version, bool keepAlive, bool isHead);

    // Sends what the non-blocking socket takes now. failed: the connection failed, or the file turned
    // out shorter than the length announced (only closing the connection can tell the client then).
    Progress sendSome(SocketHandle socket);

    // Whether the connection stays open after this answer.
    [[nodiscard]] bool keepAlive() const noexcept { return _keepAlive; }

  private:
    std::string _head;
    std::string _text;
    std::shared_ptr<const OpenFile> _file;
    std::size_t _sent{0};  // of the header and the text
    std::uint64_t _fileSent{0};
    bool _keepAlive{false};
};

}  // namespace quorvel
