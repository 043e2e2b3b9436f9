#pragma once

#include <cstddef>
#include <cstdint>

namespace pixmill::imaging {

// A block of memory for pixels or file bytes, not initialised. Blocks of a few megabytes come straight
// from the kernel, aligned to 2 MiB and marked for transparent huge pages: a fresh 10 MB bitmap then
// costs a handful of page faults instead of thousands (each call of the plugin starts with cold memory).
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
    void* _mapping{nullptr};  // set when the block was mapped, for unmapping
    std::size_t _mappingLength{0};
};

}  // namespace pixmill::imaging
