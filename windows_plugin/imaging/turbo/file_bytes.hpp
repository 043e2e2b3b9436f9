#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "windows_plugin/hresult.hpp"
#include "windows_plugin/imaging/large_buffer.hpp"
#include "windows_plugin/platform/files.hpp"

namespace pixmill::imaging {

// Bytes read from a file.
struct FileBytes {
    LargeBuffer buffer;
    std::size_t size{0};

    [[nodiscard]] const std::uint8_t* data() const noexcept { return buffer.data(); }
    [[nodiscard]] std::span<const std::uint8_t> span() const noexcept { return {buffer.data(), size}; }
};

// The first `size` bytes of the file (all of it when it is shorter), or the read error.
HRESULT readFileBytes(const platform::InputFile& file, std::size_t size,
                      std::shared_ptr<const FileBytes>& bytes);

}  // namespace pixmill::imaging
