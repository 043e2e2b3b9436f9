#include "src/core/platform/folder_rename.hpp"

#include <cstddef>
#include <cstring>
#include <vector>

#include "src/core/platform/windows/win32_paths.hpp"
#include "src/core/platform/windows/windows_api.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

// The rename of SetFileInformationByHandle with flags (Windows 10 1607 and later, NTFS), as documented:
// the information class, its flags, and the layout of its variable-length record.
constexpr auto renameInformationWithFlags = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD replaceIfExists = 0x1;
constexpr DWORD posixSemantics = 0x2;
struct RenameInformation {
    DWORD flags;
    HANDLE rootDirectory;
    DWORD fileNameLength;  // in bytes, without an ending zero
    wchar_t fileName[1];
};

[[noreturn]] void fail(const fs::path& from, const fs::path& to, DWORD error) {
    throw fs::filesystem_error("Cannot rename", from, to, win32ErrorCode(error));
}

// Moves within the volume only (another one fails with std::errc::cross_device_link), and returns once the
// new name is on the disk.
void move(const fs::path& from, const fs::path& to, DWORD flags) {
    if (!MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(), flags | MOVEFILE_WRITE_THROUGH)) {
        fail(from, to, GetLastError());
    }
}

// Replaces `to` as rename(2) does, even while it is open (being sent, say: its readers keep the old
// content), where a plain replacing move is refused. False on any failure: where the system or the file
// system cannot (older Windows, FAT, some shares; ERROR_INVALID_PARAMETER then), and on the failures the
// plain move then reports itself. The new name reaches the disk with the folder's flush (syncFolder), as
// on POSIX.
bool renamedReplacingWithPosixSemantics(const fs::path& from, const fs::path& to) {
    const HANDLE handle =
        CreateFileW(systemPath(from).c_str(), DELETE | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    // The new name, in the system's own form of the long path ("\??\" where callers write "\\?\").
    std::wstring name = systemPath(to);
    if (name.starts_with(L"\\\\?\\")) {
        name[1] = L'?';
    }
    const std::size_t nameBytes = name.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(offsetof(RenameInformation, fileName) + nameBytes + sizeof(wchar_t));
    RenameInformation information{};
    information.flags = replaceIfExists | posixSemantics;
    information.fileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(buffer.data(), &information, offsetof(RenameInformation, fileName));
    std::memcpy(buffer.data() + offsetof(RenameInformation, fileName), name.c_str(),
                nameBytes + sizeof(wchar_t));
    const bool renamed = SetFileInformationByHandle(handle, renameInformationWithFlags, buffer.data(),
                                                    static_cast<DWORD>(buffer.size())) != 0;
    CloseHandle(handle);
    return renamed;
}

}  // namespace

void renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the system refuses any existing entry by itself, a folder included
    // (ERROR_ALREADY_EXISTS, taken as std::errc::file_exists).
    move(from, to, 0);
}

void renameReplacing(const fs::path& from, const fs::path& to) {
    if (renamedReplacingWithPosixSemantics(from, to)) {
        return;
    }
    // A plain replacing move is refused while `to` is open. Its readers in this program hold small files
    // (a patient's names) for moments: the move is tried again for about a second before it fails.
    for (DWORD pause = 1;; pause *= 2) {
        if (MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return;
        }
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || pause > 512) {
            fail(from, to, error);
        }
        Sleep(pause);
    }
}

}  // namespace quorvel
