#include "src/core/platform/open_file.hpp"

#include <algorithm>
#include <utility>

#include "src/core/platform/windows/win32_paths.hpp"
#include "src/core/platform/windows/windows_api.hpp"

namespace quorvel {

// Windows cannot tell whether a file is in its cache without reading it: the blocking path reads it.
std::optional<std::string> OpenFile::readIfInMemory(const std::filesystem::path& /*path*/,
                                                    std::uint64_t /*maxBytes*/) noexcept {
    return std::nullopt;
}

bool OpenFile::isRegularFileInMemory(const std::filesystem::path& /*path*/) noexcept {
    return false;
}

std::optional<OpenFile> OpenFile::openRegular(std::filesystem::path path) {
    // Shared for reading, writing and deleting: while the file is being sent, it can still be renamed,
    // replaced or deleted (what is sent is then the content it had). The backup flag lets a folder open
    // too, so that it is turned away below like on POSIX rather than as a failure.
    const HANDLE handle = CreateFileW(
        systemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY ||
            error == ERROR_INVALID_NAME) {
            return std::nullopt;
        }
        throwWin32Error("Cannot open file", path, error);
    }
    OpenFile file(handle, 0, std::move(path));  // closes it from here on
    // Pipes and character devices are not disk files; a folder is one, marked as such.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        throwWin32Error("Cannot read file", file._path);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    file._size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return file;
}

void OpenFile::_close() noexcept {
    if (_descriptor != noNativeFileHandle) {
        CloseHandle(_descriptor);
        _descriptor = noNativeFileHandle;
    }
}

std::size_t OpenFile::_readSomeAt(char* into, std::size_t room, std::uint64_t offset) const {
    // A read at an offset of its own: the handle's position is never used, so reads from several
    // threads do not disturb each other.
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    place.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(room, 1u << 30));
    DWORD count = 0;
    if (!ReadFile(_descriptor, into, wanted, &count, &place)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF) {
            return 0;
        }
        throwWin32Error("Cannot read file", _path, error);
    }
    return count;
}

}  // namespace quorvel
