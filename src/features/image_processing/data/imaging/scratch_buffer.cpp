#include "src/features/image_processing/data/imaging/scratch_buffer.hpp"

namespace quorvel {

namespace {

// A thread keeps its buffer up to this size (a 40-megapixel photo in RGB).
constexpr std::size_t maxKeptBytes = 128 * 1024 * 1024;

thread_local ScratchBuffer threadScratch;

}  // namespace

std::uint8_t* ScratchBuffer::forThisThread(std::size_t size) {
    ScratchBuffer& buffer = threadScratch;
    if (buffer._capacity < size) {
        buffer._data.reset();
        buffer._capacity = 0;
        buffer._data = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        buffer._capacity = size;
    }
    return buffer._data.get();
}

void ScratchBuffer::trimThisThread() {
    ScratchBuffer& buffer = threadScratch;
    if (buffer._capacity > maxKeptBytes) {
        buffer._data.reset();
        buffer._capacity = 0;
    }
}

}  // namespace quorvel
