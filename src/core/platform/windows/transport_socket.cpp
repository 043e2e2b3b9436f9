#include "src/core/platform/transport_socket.hpp"

#include <algorithm>
#include <vector>

// Winsock before <windows.h>, which would otherwise bring its first version.
#include <winsock2.h>

#include "src/core/platform/windows/win32_paths.hpp"

namespace quorvel {
namespace {

SendResult failure() {
    return {WSAGetLastError() == WSAEWOULDBLOCK ? SendResult::Status::wouldBlock : SendResult::Status::failed};
}

// Sends what the socket takes now of the buffers.
SendResult sendBuffers(SocketHandle socket, WSABUF* buffers, DWORD count) {
    DWORD sent = 0;
    if (WSASend(static_cast<SOCKET>(socket), buffers, count, &sent, 0, nullptr, nullptr) != 0) {
        return failure();
    }
    return {SendResult::Status::sent, sent};
}

// The bytes of a file on their way to a socket: Windows has no call that sends a file's bytes without
// blocking, so they pass through a buffer of the sending thread, read at their offset.
constexpr std::size_t fileChunkBytes = 128 * 1024;

}  // namespace

SendResult sendTwoParts(SocketHandle socket, std::string_view first, std::string_view second,
                        bool moreFollows) {
    (void)moreFollows;  // Winsock has no such hint: the segments go out as the system sees fit
    WSABUF parts[2];
    DWORD count = 0;
    for (const std::string_view part : {first, second}) {
        if (!part.empty()) {
            parts[count].len = static_cast<ULONG>(part.size());
            parts[count].buf = const_cast<char*>(part.data());  // the call only reads
            ++count;
        }
    }
    return sendBuffers(socket, parts, count);
}

SendResult sendFileBytes(SocketHandle socket, NativeFileHandle file, std::uint64_t& offset, std::size_t count) {
    thread_local std::vector<char> chunk(fileChunkBytes);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    const auto wanted = static_cast<DWORD>(std::min(count, chunk.size()));
    if (!ReadFile(file, chunk.data(), wanted, &read, &at) && GetLastError() != ERROR_HANDLE_EOF) {
        return {SendResult::Status::failed};
    }
    if (read == 0) {
        return {SendResult::Status::sent, 0};
    }
    WSABUF buffer{read, chunk.data()};
    const SendResult result = sendBuffers(socket, &buffer, 1);
    if (result.status == SendResult::Status::sent) {
        offset += result.bytes;  // what the socket did not take is read again next time
    }
    return result;
}

void claimListeningPort(SocketHandle socket) noexcept {
    // Windows rebinds a port whose connections are closing without being asked; its SO_REUSEADDR would
    // let another program take the port over from under the listening server.
    const BOOL on = TRUE;
    setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
               sizeof(on));
}

void closeSocketHandle(SocketHandle socket) noexcept {
    closesocket(static_cast<SOCKET>(socket));
}

void nameThisThread(const std::string& name) noexcept {
    if (name.size() > 15) {
        return;
    }
    // Windows 10 (1607) and later; the name is a courtesy, so older systems go without.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto setDescription = kernel == nullptr ? nullptr
                                                  : reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
                                                        GetProcAddress(kernel, "SetThreadDescription")));
    if (setDescription != nullptr) {
        const std::wstring wide(name.begin(), name.end());  // thread names are ASCII
        setDescription(GetCurrentThread(), wide.c_str());
    }
}

void ignoreBrokenConnectionSignals() noexcept {
    // Windows reports a write to a closed connection as an error of the call; there is no signal.
}

}  // namespace quorvel
