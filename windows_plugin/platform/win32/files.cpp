/*
 * Reads, writes, moves and probes files through the Win32 API and turns its errors into HRESULTs.
 * InputFile and OutputFile each own one handle, closed at the latest by their destructors.
 * Transfers name their own offset and loop over the range, so they don't depend on where an
 * earlier call stopped. An output does not share deletion while open, so it has to be closed
 * before replaceFile can move it.
 */
#include "windows_plugin/platform/files.hpp"

#include <algorithm>
#include <climits>
#include <string>

#include <windows.h>

namespace pixmill::platform {

namespace {

// Has to come right after the failing call, as another API call may overwrite the thread's error
// code. A code of zero becomes hr::fail, so that a failure doesn't pass for success.
HRESULT lastError() noexcept {
    const DWORD error = ::GetLastError();
    return error == ERROR_SUCCESS ? hr::fail : hresultFromWin32(error);
}

HANDLE handleOf(std::intptr_t handle) noexcept {
    return reinterpret_cast<HANDLE>(handle);
}

// ReadFile and WriteFile move at most this much per call.
constexpr std::size_t maxTransfer = std::size_t{1} << 30;

// Splits the offset into two 32-bit halves: 0x100000005 gives Offset 5 and OffsetHigh 1. The
// handles here are opened without FILE_FLAG_OVERLAPPED, so the structure only sets the position
// and the calls still block.
OVERLAPPED at(std::uint64_t offset) noexcept {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

}  // namespace

std::filesystem::path pathFromUtf8(std::string_view text) {
    // The API takes the length as an int, so longer text is refused rather than cut. The empty
    // path returned makes InputFile::open answer hr::fileNotFound.
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // This first call only measures. With an explicit size no terminating null is counted, so the
    // string gets exactly the converted length.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return std::filesystem::path(std::move(wide));
}

HRESULT InputFile::open(const std::filesystem::path& path, std::shared_ptr<const InputFile>& file) {
    if (path.empty()) {
        return hr::fileNotFound;
    }
    // Others may go on reading, writing, renaming or deleting it: this reader keeps what it opened.
    const HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();  // a folder is ERROR_ACCESS_DENIED here
    }
    // Owns the handle from here on, so the early returns below close it. Their error code is read
    // before that close can change it.
    std::unique_ptr<InputFile> opened(new InputFile(reinterpret_cast<std::intptr_t>(handle), 0));
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        return hr::accessDenied;  // a device or a pipe, not a file: reading it could wait for ever
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle, &size)) {
        return lastError();
    }
    opened->_size = static_cast<std::uint64_t>(size.QuadPart);
    file = std::move(opened);
    return hr::ok;
}

InputFile::~InputFile() {
    ::CloseHandle(handleOf(_handle));
}

// Stops early at the end of the file and still returns hr::ok: 10 bytes asked at offset 95 of a
// 100-byte file leave read at 5. Callers must therefore compare read with size.
HRESULT InputFile::readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size,
                          std::size_t& read) const noexcept {
    read = 0;
    while (read < size) {
        OVERLAPPED overlapped = at(offset + read);
        const DWORD wanted = static_cast<DWORD>(std::min(size - read, maxTransfer));
        DWORD count = 0;
        if (!::ReadFile(handleOf(_handle), buffer + read, wanted, &count, &overlapped)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            return lastError();
        }
        if (count == 0) {
            break;  // the end of the file
        }
        read += count;
    }
    return hr::ok;
}

HRESULT OutputFile::createNew(const std::filesystem::path& path, std::unique_ptr<OutputFile>& file) {
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Kept in a variable so that a name already taken can be told apart from other failures.
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? hr::fileExists : lastError();
    }
    file.reset(new OutputFile(reinterpret_cast<std::intptr_t>(handle)));
    return hr::ok;
}

OutputFile::~OutputFile() {
    close();
}

// Goes on until everything is written: 2.5 GiB takes at least three passes, of up to 1 GiB each. A
// failure midway leaves the earlier parts in the file.
HRESULT OutputFile::writeAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) noexcept {
    while (size > 0) {
        OVERLAPPED overlapped = at(offset);
        const DWORD wanted = static_cast<DWORD>(std::min(size, maxTransfer));
        DWORD written = 0;
        if (!::WriteFile(handleOf(_handle), data, wanted, &written, &overlapped)) {
            return lastError();
        }
        data += written;
        size -= written;
        offset += written;
    }
    return hr::ok;
}

void OutputFile::startWriteBack(std::uint64_t, std::uint64_t) noexcept {
    // Windows writes back lazily on its own; flush() waits for what is left.
}

HRESULT OutputFile::flush() noexcept {
    return ::FlushFileBuffers(handleOf(_handle)) ? hr::ok : lastError();
}

HRESULT OutputFile::close() noexcept {
    if (!_open) {
        return hr::ok;
    }
    // Cleared before the handle is closed, so the destructor doesn't close it a second time, even
    // if CloseHandle fails. The destructor drops the result; a caller who needs it calls close
    // first.
    _open = false;
    return ::CloseHandle(handleOf(_handle)) ? hr::ok : lastError();
}

HRESULT replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
    // A thumbnail is written again at every regeneration: the earlier one is replaced.
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? hr::ok
               : lastError();
}

void removeFile(const std::filesystem::path& path) noexcept {
    ::DeleteFileW(path.c_str());
}

PathState pathState(const std::filesystem::path& path) noexcept {
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return PathState::exists;
    }
    // The codes listed mean that nothing is found under this path. Another one, such as
    // ERROR_ACCESS_DENIED, leaves open whether something exists.
    switch (::GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_NETNAME_DELETED:
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY:
            return PathState::missing;
        default:
            return PathState::unknown;
    }
}

HRESULT createFolder(const std::filesystem::path& path) noexcept {
    if (::CreateDirectoryW(path.c_str(), nullptr)) {
        return hr::ok;
    }
    const DWORD error = ::GetLastError();
    // A folder already there counts as success, also when it appeared just before this call. A
    // plain file of that name does not: the saved error is returned, whatever the attribute query
    // did to the thread's code.
    if (error == ERROR_ALREADY_EXISTS) {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return hr::ok;
        }
    }
    // ERROR_PATH_NOT_FOUND when the parent is missing.
    return error == ERROR_SUCCESS ? hr::fail : hresultFromWin32(error);
}

}  // namespace pixmill::platform
