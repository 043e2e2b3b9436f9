#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "src/core/platform/native_file_handle.hpp"

namespace quorvel {

// The system calls of the HTTP transport that Boost.Asio does not make for it: an answer is sent from
// whichever thread has it, without blocking (the header and a text body in one call, a file's bytes
// straight from the file); a socket crossing from one loop to another travels as a bare handle; the
// transport's threads carry names; a write to a connection the device has closed fails instead of ending
// the process.

// A socket as the system knows it (Asio's native handle), and the value that is no socket.
#ifdef _WIN32
using SocketHandle = std::uintptr_t;
inline constexpr SocketHandle noSocketHandle = ~SocketHandle{0};
#else
using SocketHandle = int;
inline constexpr SocketHandle noSocketHandle = -1;
#endif

struct SendResult {
    enum class Status {
        sent,        // `bytes` went out (0 from a file: the file ended before the count)
        wouldBlock,  // the socket takes nothing more now
        failed,      // the connection failed
    };
    Status status;
    std::size_t bytes{0};
};

// Sends what the non-blocking socket takes now of `first` then `second`, in one call. moreFollows: more
// bytes come right after, which the system may wait for to fill a segment.
SendResult sendTwoParts(SocketHandle socket, std::string_view first, std::string_view second,
                        bool moreFollows);

// Sends what the non-blocking socket takes now of at most `count` bytes of the open file from `offset`,
// and moves `offset` past them.
SendResult sendFileBytes(SocketHandle socket, NativeFileHandle file, std::uint64_t& offset, std::size_t count);

// Readies a socket that is about to listen: its port can be taken again at once after a restart (past
// connections still closing on it), while no other socket can take it as long as this one listens.
void claimListeningPort(SocketHandle socket) noexcept;

// Closes a socket that no Asio object owns (one handed over between loops and never taken).
void closeSocketHandle(SocketHandle socket) noexcept;

// Names the calling thread for debuggers and system monitors (at most 15 characters: a longer name is
// refused, and the thread keeps its name).
void nameThisThread(const std::string& name) noexcept;

// From then on, writing to a connection the peer has closed fails with an error rather than ending the
// process with a signal.
void ignoreBrokenConnectionSignals() noexcept;

}  // namespace quorvel
