#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "windows_plugin/hresult.hpp"
#include "windows_plugin/platform/files.hpp"

namespace pixmill::imaging {

// Writes a file through a temporary file in the same folder (".<name>.<random>.tmp", hidden from
// listings, a long name shortened to fit the file system: imaging_basics::temporaryFileName) that
// commit() flushes to disk and renames over the real name, replacing an earlier file (writes start the
// write-back of their bytes at once, so that the flush finds little left to do). Until then the real file
// is untouched; a file never committed is removed. So a file under its real name is always complete.
class AtomicOutputFile {
  public:
    AtomicOutputFile() = default;
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    // The folder must exist (hr::pathNotFound otherwise).
    HRESULT open(const std::filesystem::path& path);
    // At the end of what was written so far.
    HRESULT write(const std::uint8_t* data, std::size_t size);
    // At any offset (a gap reads as zeros).
    HRESULT writeAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size);
    HRESULT commit();

    // The bytes written so far, up to the end of the furthest write.
    [[nodiscard]] std::uint64_t size() const noexcept { return _size; }
    [[nodiscard]] const std::filesystem::path& temporaryPath() const noexcept { return _temporaryPath; }

  private:
    void _discard() noexcept;

    std::filesystem::path _path;
    std::filesystem::path _temporaryPath;
    std::unique_ptr<platform::OutputFile> _file;
    std::uint64_t _size{0};
    bool _committed{false};
};

}  // namespace pixmill::imaging
