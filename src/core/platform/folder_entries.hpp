#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

namespace quorvel {

// One entry of a folder.
struct FolderEntry {
    std::filesystem::path path;  // the folder's path as given, followed by the entry's name
    bool isLink = false;         // a symbolic link (on Windows also a junction)
    bool isFolder = false;       // a folder, or a link to one
    bool isFile = false;         // a regular file, or a link to one
};

// The folder listings of the store. They work at any path length: on Windows the standard library's own
// listing (std::filesystem::directory_iterator with mingw-w64) stops at 260 characters, which a source
// folder's patient folders, named after the patients, can pass.

// The entries of a folder, "." and ".." left out, in the file system's order. When the folder cannot be
// listed, or its listing fails partway, error says why and the entries read until then are given.
[[nodiscard]] std::vector<FolderEntry> listFolder(const std::filesystem::path& folder,
                                                  std::error_code& error);

// The same, throwing std::filesystem::filesystem_error ("Cannot list folder") when it fails.
[[nodiscard]] std::vector<FolderEntry> listFolder(const std::filesystem::path& folder);

// Removes a folder and everything under it; links are removed, never followed. A folder already gone is
// fine. Throws std::filesystem::filesystem_error at the first failure, what was removed until then gone.
void removeFolderTree(const std::filesystem::path& folder);

// The path in the form in which the standard library's file functions take it at any length: on Windows
// made absolute and put in the long form ("\\?\C:\...", see long_path.hpp), unchanged elsewhere. The store
// puts its source folder in this form, so that every path under it is. An empty path stays empty, and a
// path whose absolute form cannot be had (the current folder unreadable) stays as it is.
[[nodiscard]] std::filesystem::path storagePath(const std::filesystem::path& path);

}  // namespace quorvel
