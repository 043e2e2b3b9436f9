#include "src/core/platform/staged_file.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "src/core/platform/windows/win32_paths.hpp"
#include "src/core/platform/windows/windows_api.hpp"

namespace quorvel {

namespace fs = std::filesystem;

StagedFile::StagedFile(const fs::path& folder, std::string_view nameHint) {
    _path = temporaryPath(folder, nameHint);
    // Others may read what is written so far (path() is for that) and may delete the file.
    const HANDLE handle =
        CreateFileW(systemPath(_path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throwWin32Error("Cannot create file", _path);
    }
    _file = handle;
}

void StagedFile::_discard() noexcept {
    if (_file != noNativeFileHandle) {
        CloseHandle(std::exchange(_file, noNativeFileHandle));
    }
    if (!_path.empty()) {
        try {
            DeleteFileW(systemPath(_path).c_str());
        } catch (...) {
            // The current folder could not be read for a relative path: nothing more to do.
        }
        _path.clear();
    }
}

void StagedFile::append(std::string_view bytes) {
    if (_file == noNativeFileHandle) {
        throwWin32Error("Cannot write file", _path, ERROR_INVALID_HANDLE);
    }
    while (!bytes.empty()) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(_file, bytes.data(), wanted, &written, nullptr)) {
            throwWin32Error("Cannot write file", _path);
        }
        bytes.remove_prefix(written);
        _size += written;
    }
}

void StagedFile::_flushAndClose() {
    if (!FlushFileBuffers(_file)) {
        throwWin32Error("Cannot flush file", _path);
    }
    if (!CloseHandle(std::exchange(_file, noNativeFileHandle))) {
        throwWin32Error("Cannot close file", _path);
    }
}

void syncFolder(const fs::path& folder) {
    // A folder's handle flushes its entries; it needs write access, and the backup flag to open a folder.
    const HANDLE handle = CreateFileW(systemPath(folder).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throwWin32Error("Cannot open folder", folder);
    }
    const bool flushed = FlushFileBuffers(handle) != 0;
    const DWORD error = flushed ? ERROR_SUCCESS : GetLastError();
    CloseHandle(handle);
    // Some file systems (network shares, FAT) cannot flush a folder; their entries are as safe as they get.
    if (!flushed && error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED) {
        throwWin32Error("Cannot flush folder", folder, error);
    }
}

void createFolderLevel(const fs::path& folder) {
    const std::wstring path = systemPath(folder);
    if (CreateDirectoryW(path.c_str(), nullptr)) {
        return;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return;  // already there, or made by a concurrent writer
        }
    }
    throwWin32Error("Cannot create folder", folder, error);
}

}  // namespace quorvel
