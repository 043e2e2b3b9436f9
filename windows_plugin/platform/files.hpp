#pragma once

// Files and folders, the way the pipeline needs them, on POSIX (posix/files.cpp) and on Windows
// (win32/files.cpp). Paths are std::filesystem::path: bytes on POSIX, UTF-16 on Windows, where every call
// takes the wide form, so that names outside the ANSI code page (accented patient folders) work. Failures
// are the HRESULT that Windows gives for the same situation.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "windows_plugin/hresult.hpp"

namespace pixmill::platform {

// A path from UTF-8 text (on Windows converted to UTF-16 with the system's UTF-8 code page). Text that
// gives no characters gives an empty path.
std::filesystem::path pathFromUtf8(std::string_view text);

// A file opened for reading for as long as this object lives. Reads name their offset, so several
// readers (on any threads) can read it side by side. A file replaced under its name meanwhile is still
// read as it was opened; one that shrinks reads short.
class InputFile {
  public:
    // hr::fileNotFound, hr::pathNotFound (a folder on the way is missing), hr::accessDenied (also for a
    // folder, and for anything else that is not a file on a disk: a pipe or a device, which are refused at
    // once instead of waiting for a writer), or the open error.
    static HRESULT open(const std::filesystem::path& path, std::shared_ptr<const InputFile>& file);

    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The size when it was opened.
    [[nodiscard]] std::uint64_t size() const noexcept { return _size; }

    // Up to size bytes from offset into buffer; fewer only at the end of the file. read: how many.
    HRESULT readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size,
                   std::size_t& read) const noexcept;

  private:
    InputFile(std::intptr_t handle, std::uint64_t size) : _handle(handle), _size(size) {}

    std::intptr_t _handle;  // a descriptor, or a Windows HANDLE
    std::uint64_t _size;
};

// A file made anew for writing; closed with the object.
class OutputFile {
  public:
    // Creates the file; hr::fileExists when something already has its name, hr::pathNotFound when its
    // folder is missing.
    static HRESULT createNew(const std::filesystem::path& path, std::unique_ptr<OutputFile>& file);

    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // All size bytes at offset.
    HRESULT writeAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) noexcept;
    // A hint: starts writing these bytes to the disk now, so that flush() has little left to wait for.
    void startWriteBack(std::uint64_t offset, std::uint64_t size) noexcept;
    // The data and what is needed to read it back on the disk.
    HRESULT flush() noexcept;
    HRESULT close() noexcept;

  private:
    explicit OutputFile(std::intptr_t handle) : _handle(handle) {}

    std::intptr_t _handle;
    bool _open{true};
};

// Gives a file another name in the same folder, replacing a file that has that name (on Windows
// MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH: the call returns once the move is
// on the disk).
HRESULT replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) noexcept;

void removeFile(const std::filesystem::path& path) noexcept;

// Whether something (file or folder) exists under a name. Every "not found" answer of the system (the
// name or a folder on the way missing, a path through a file, an invalid name, a network path gone) is
// missing; any other failure (access denied, ...) is unknown.
enum class PathState { exists, missing, unknown };
PathState pathState(const std::filesystem::path& path) noexcept;

// Creates a folder, the last level only: its parent must exist. hr::ok when the folder exists afterwards
// (made now or before); hr::pathNotFound when its parent is missing (nothing is made then); another
// failure's code otherwise.
HRESULT createFolder(const std::filesystem::path& path) noexcept;

}  // namespace pixmill::platform
