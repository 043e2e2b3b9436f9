#pragma once

#include <cstddef>
#include <cstdint>

#include "windows_plugin/platform/memory.hpp"

namespace pixmill::imaging {

// A block of memory for pixels or file bytes, not initialised. Blocks of a few megabytes come straight
// from the system (see platform::allocatePages): each call of the plugin starts with cold memory.
class LargeBuffer {
  public:
    LargeBuffer() = default;
    ~LargeBuffer();
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    // An empty buffer when the memory cannot be had.
    static LargeBuffer allocate(std::size_t bytes) noexcept;

    [[nodiscard]] std::uint8_t* data() const noexcept { return _data; }
    [[nodiscard]] explicit operator bool() const noexcept { return _data != nullptr; }

  private:
    void _release() noexcept;

    std::uint8_t* _data{nullptr};
    platform::Pages _pages;  // set when the block came from the system
};

}  // namespace pixmill::imaging
