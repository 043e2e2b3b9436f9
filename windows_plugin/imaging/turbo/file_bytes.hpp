#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "windows_plugin/hresult.hpp"

namespace pixmill::imaging {

// The whole content of a file, read at once.
struct FileBytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size{0};

    [[nodiscard]] std::span<const std::uint8_t> span() const noexcept { return {data.get(), size}; }

    // The largest file read (512 MiB).
    static constexpr std::size_t maxSize = std::size_t{512} << 20;
};

// hr::fileNotFound, hr::pathNotFound (a folder on the way is missing), hr::accessDenied (also for a
// folder), hr::imageSizeOutOfRange (larger than maxSize), or the read error.
HRESULT readFileBytes(const std::filesystem::path& path, std::shared_ptr<const FileBytes>& bytes);

}  // namespace pixmill::imaging
