#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "windows_plugin/hresult.hpp"

namespace pixmill::imaging {

// A file opened for reading for as long as this object lives. Reads name their offset, so several
// readers (on any threads) can read it side by side. A file replaced under its name meanwhile is still
// read as it was opened; one that shrinks reads short.
class InputFile {
  public:
    // hr::fileNotFound, hr::pathNotFound (a folder on the way is missing), hr::accessDenied (also for a
    // folder), or the open error.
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
    InputFile(int fd, std::uint64_t size) : _fd(fd), _size(size) {}

    int _fd;
    std::uint64_t _size;
};

}  // namespace pixmill::imaging
