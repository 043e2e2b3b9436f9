/*
 * Sends bytes and file content over a socket and reports the outcome as a status. Both senders
 * start again after an interrupting signal; a sent count may be less than asked, and carrying on
 * from there is the caller's part.
 */
#include "src/core/platform/transport_socket.hpp"

#include <cerrno>
#include <csignal>

#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace quorvel {

namespace {

// Reads errno, so it must come straight after the failed call.
SendResult failure() {
    return {errno == EAGAIN || errno == EWOULDBLOCK ? SendResult::Status::wouldBlock
                                                    : SendResult::Status::failed};
}

}  // namespace

SendResult sendTwoParts(SocketHandle socket, std::string_view first, std::string_view second,
                        bool moreFollows) {
    iovec parts[2];
    std::size_t count = 0;
    for (const std::string_view part : {first, second}) {
        if (!part.empty()) {
            parts[count++] = {const_cast<char*>(part.data()), part.size()};  // the call only reads
        }
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = count;
    for (;;) {
        // MSG_NOSIGNAL makes a broken connection an error instead of a SIGPIPE; MSG_MORE holds
        // back a partial packet for the bytes that follow.
        const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL | (moreFollows ? MSG_MORE : 0));
        if (sent >= 0) {
            return {SendResult::Status::sent, static_cast<std::size_t>(sent)};
        }
        if (errno != EINTR) {
            return failure();
        }
    }
}

SendResult sendFileBytes(SocketHandle socket, NativeFileHandle file, std::uint64_t& offset, std::size_t count) {
    for (;;) {
        // sendfile moves this copy on, and offset takes it only on success: from 100 with 40 sent
        // it becomes 140.
        auto position = static_cast<off_t>(offset);
        const ssize_t sent = ::sendfile(socket, file, &position, count);
        if (sent >= 0) {
            offset = static_cast<std::uint64_t>(position);
            return {SendResult::Status::sent, static_cast<std::size_t>(sent)};
        }
        if (errno != EINTR) {
            return failure();
        }
    }
}

void claimListeningPort(SocketHandle socket) noexcept {
    // Lets the port be bound again while its old connections linger in TIME_WAIT.
    const int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
}

void closeSocketHandle(SocketHandle socket) noexcept {
    ::close(socket);
}

void nameThisThread(const std::string& name) noexcept {
    // Linux takes at most 15 bytes here; a longer name is refused and the old one stays.
    pthread_setname_np(pthread_self(), name.c_str());
}

void ignoreBrokenConnectionSignals() noexcept {
    // sendfile has no flag like MSG_NOSIGNAL, so a broken connection there would otherwise end the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace quorvel
