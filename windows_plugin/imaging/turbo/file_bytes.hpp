#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "windows_plugin/hresult.hpp"
#include "windows_plugin/imaging/large_buffer.hpp"

namespace pixmill::imaging {

// The whole content of a file, read at once.
struct FileBytes {
    LargeBuffer buffer;
    std::size_t size{0};

    [[nodiscard]] const std::uint8_t* data() const noexcept { return buffer.data(); }
    [[nodiscard]] std::span<const std::uint8_t> span() const noexcept { return {buffer.data(), size}; }

    // The largest file read (512 MiB).
    static constexpr std::size_t maxSize = std::size_t{512} << 20;
};

// hr::fileNotFound, hr::pathNotFound (a folder on the way is missing), hr::accessDenied (also for a
// folder), hr::imageSizeOutOfRange (larger than maxSize), or the read error.
HRESULT readFileBytes(const std::filesystem::path& path, std::shared_ptr<const FileBytes>& bytes);

}  // namespace pixmill::imaging
