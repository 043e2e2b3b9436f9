#include "src/core/platform/folder_rename.hpp"

#include "src/core/platform/windows/win32_paths.hpp"
#include "src/core/platform/windows/windows_api.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

// Moves within the volume only (another one fails with std::errc::cross_device_link), and returns once the
// new name is on the disk.
void move(const fs::path& from, const fs::path& to, DWORD flags) {
    if (!MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(), flags | MOVEFILE_WRITE_THROUGH)) {
        throw fs::filesystem_error("Cannot rename", from, to, win32ErrorCode(GetLastError()));
    }
}

}  // namespace

void renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the system refuses any existing entry by itself, a folder included
    // (ERROR_ALREADY_EXISTS, taken as std::errc::file_exists).
    move(from, to, 0);
}

void renameReplacing(const fs::path& from, const fs::path& to) {
    move(from, to, MOVEFILE_REPLACE_EXISTING);
}

}  // namespace quorvel
