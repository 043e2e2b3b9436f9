#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include <sys/types.h>

#include "windows_plugin/hresult.hpp"

namespace pixmill::imaging {

// Writes a file through a temporary file in the same folder (".<name>.<random>.tmp", hidden from
// listings) that commit() flushes to disk and renames over the real name (writes start the write-back of
// their bytes at once, so that the flush finds little left to do). Until then the real file is
// untouched; a file never committed is removed. So a file under its real name is always complete.
class AtomicOutputFile {
  public:
    AtomicOutputFile() = default;
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    // The folder must exist (hr::pathNotFound otherwise).
    HRESULT open(const std::filesystem::path& path);
    HRESULT write(const std::uint8_t* data, std::size_t size);
    HRESULT commit();

    [[nodiscard]] const std::filesystem::path& temporaryPath() const noexcept { return _temporaryPath; }

  private:
    void _discard() noexcept;

    std::filesystem::path _path;
    std::filesystem::path _temporaryPath;
    int _fd{-1};
    off_t _size{0};  // bytes written so far
    bool _committed{false};
};

}  // namespace pixmill::imaging
