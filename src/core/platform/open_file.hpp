#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "src/core/platform/native_file_handle.hpp"

namespace quorvel {

// A regular file opened for reading, with its size at opening. It can be handed from the thread that
// opened it to the one that sends it: the content stays readable through it even when the file is
// replaced or removed meanwhile (the product writes files under a temporary name and renames them into
// place, so an open file is always a complete one). Move-only; closes the file on destruction. The reading
// loops are written once (open_file.cpp); opening, reading at an offset and closing are the system's
// (posix/open_file.cpp).
class OpenFile {
  public:
    // The regular file at path, or none when there is none there (no entry, a folder, a path through
    // something that is not a folder, a dangling link, a FIFO or a device: these are turned away at once,
    // never waited on). Other failures (no permission, say) throw std::filesystem::filesystem_error.
    static std::optional<OpenFile> openRegular(std::filesystem::path path);

    ~OpenFile();
    OpenFile(OpenFile&& other) noexcept;
    OpenFile& operator=(OpenFile&& other) noexcept;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // The system's handle of the file, for handing it to the system again (sending it over a socket).
    [[nodiscard]] NativeFileHandle descriptor() const noexcept { return _descriptor; }
    [[nodiscard]] std::uint64_t size() const noexcept { return _size; }
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return _path; }

    // The whole content from the start, read until the end (a file that grew since opening gives more
    // than size()). Throws std::filesystem::filesystem_error.
    [[nodiscard]] std::string readAll() const;
    // The first maxBytes bytes, or fewer when the file is shorter. Throws std::filesystem::filesystem_error.
    [[nodiscard]] std::string readFirst(std::size_t maxBytes) const;

    // The content of the regular file at path, read only from what the system holds in memory: none, at
    // once, when finding or reading it would wait on the disk or on a network share, when it is not
    // there, not a regular file, or larger than maxBytes, on any failure, and on systems that cannot tell.
    [[nodiscard]] static std::optional<std::string> readIfInMemory(const std::filesystem::path& path,
                                                                   std::uint64_t maxBytes) noexcept;
    // Whether a regular file is at path, known without waiting on the disk: false when it is not there
    // or when telling would wait.
    [[nodiscard]] static bool isRegularFileInMemory(const std::filesystem::path& path) noexcept;

    // Reads the first size() bytes through once without keeping them, so that the system holds them in
    // memory (its page cache) afterwards: sending them from there then waits neither on the disk nor on a
    // network share. Throws std::filesystem::filesystem_error.
    void preload() const;

  private:
    OpenFile(NativeFileHandle descriptor, std::uint64_t size, std::filesystem::path path) noexcept
        : _descriptor(descriptor), _size(size), _path(std::move(path)) {}

    // Reads at offset until it reads something or reaches the end; 0 at the end. Throws on failure.
    std::size_t _readSomeAt(char* into, std::size_t room, std::uint64_t offset) const;
    // Closes the file, if any.
    void _close() noexcept;

    NativeFileHandle _descriptor{noNativeFileHandle};
    std::uint64_t _size{0};
    std::filesystem::path _path;  // for error messages
};

}  // namespace quorvel
