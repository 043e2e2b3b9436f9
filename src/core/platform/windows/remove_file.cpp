#include "src/core/platform/remove_file.hpp"

#include "src/core/platform/windows/win32_paths.hpp"
#include "src/core/platform/windows/windows_api.hpp"

namespace quorvel {

void removeFile(const std::filesystem::path& path) {
    // DeleteFileW refuses folders, where std::filesystem::remove would take an empty one. A file still open
    // elsewhere (shared for deleting, as photos being sent are) keeps its name until its last handle goes.
    const std::wstring name = systemPath(path);
    if (DeleteFileW(name.c_str())) {
        return;
    }
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
        // A read-only file (copied from a camera card, say) goes as on POSIX, where only the folder's
        // permissions count; a folder stays refused.
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
            SetFileAttributesW(name.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
            if (DeleteFileW(name.c_str())) {
                return;
            }
            error = GetLastError();
            SetFileAttributesW(name.c_str(), attributes);  // as it was
        }
    }
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        throwWin32Error("Cannot delete file", path, error);
    }
}

}  // namespace quorvel
