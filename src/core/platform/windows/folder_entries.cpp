/*
 * Lists and deletes folders through Win32 calls, on paths converted by systemPath(). listFolder()
 * reports system failures through its error argument; removeFolderTree() turns them into
 * exceptions as it works depth first, emptying each folder before removing it. Links are marked in
 * the listing so that the deletion does not descend into what they name.
 */
#include "src/core/platform/folder_entries.hpp"

#include <string>
#include <string_view>

#include "src/core/platform/remove_file.hpp"
#include "src/core/platform/windows/win32_paths.hpp"
#include "src/core/platform/windows/windows_api.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

// dwReserved0 holds a reparse tag only when the attribute is set, hence the order of the tests.
// Junctions carry the mount point tag; entries with other tags count as ordinary files or folders.
bool isLinkEntry(const WIN32_FIND_DATAW& data) {
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK || data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

}  // namespace

std::vector<FolderEntry> listFolder(const fs::path& folder, std::error_code& error) {
    std::vector<FolderEntry> entries;
    error.clear();
    std::wstring pattern;
    try {
        pattern = systemPath(folder);
    } catch (const fs::filesystem_error& failure) {
        error = failure.code();
        return entries;
    }
    // "C:\photos" becomes "C:\photos\*", while "C:\" gets no second separator.
    if (!pattern.empty() && pattern.back() != L'\\') {
        pattern += L'\\';
    }
    pattern += L'*';
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        error = win32ErrorCode(GetLastError());
        return entries;
    }
    // Building an entry allocates and may throw; the find handle must be closed then too.
    try {
        do {
            const std::wstring_view name(data.cFileName);
            if (name == L"." || name == L"..") {
                continue;
            }
            // A link's attributes say what it names: a link to a folder carries the folder's attribute.
            const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            const bool isFile = !isFolder && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
            entries.push_back({folder / fs::path(std::wstring(name)), isLinkEntry(data), isFolder, isFile});
        } while (FindNextFileW(find, &data));
        // FindNextFileW returns false both at the end and on a failure, told apart only by the
        // last error. After a failure, the entries read so far are still returned.
        if (const DWORD last = GetLastError(); last != ERROR_NO_MORE_FILES) {
            error = win32ErrorCode(last);
        }
    } catch (...) {
        FindClose(find);
        throw;
    }
    FindClose(find);
    return entries;
}

void removeFolderTree(const fs::path& folder) {
    std::error_code error;
    // The listing is complete and its handle closed before anything is deleted: a find handle
    // still open would keep the folder from going away.
    const auto entries = listFolder(folder, error);
    if (error == std::errc::no_such_file_or_directory) {
        return;
    }
    if (error) {
        throw fs::filesystem_error("Cannot list folder", folder, error);
    }
    for (const FolderEntry& entry : entries) {
        if (entry.isFolder && !entry.isLink) {
            removeFolderTree(entry.path);
        } else if (entry.isFolder) {
            // A link to a folder is removed as an empty folder would be; what it names stays.
            if (!RemoveDirectoryW(systemPath(entry.path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
                throwWin32Error("Cannot remove folder", entry.path);
            }
        } else {
            removeFile(entry.path);
        }
    }
    if (!RemoveDirectoryW(systemPath(folder).c_str())) {
        const DWORD failure = GetLastError();
        // A folder that someone else removed meanwhile counts as removed.
        if (failure != ERROR_FILE_NOT_FOUND && failure != ERROR_PATH_NOT_FOUND) {
            throwWin32Error("Cannot remove folder", folder, failure);
        }
    }
}

fs::path storagePath(const fs::path& path) {
    if (path.empty()) {
        return path;
    }
    try {
        return fs::path(systemPath(path));
    } catch (const fs::filesystem_error&) {
        // A path that systemPath() refuses comes back unchanged instead of throwing.
        return path;
    }
}

}  // namespace quorvel
