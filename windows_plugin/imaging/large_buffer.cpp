#include "windows_plugin/imaging/large_buffer.hpp"

#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pixmill::imaging {

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;
constexpr std::size_t mappedFrom = std::size_t{4} << 20;

}  // namespace

LargeBuffer::~LargeBuffer() {
    _release();
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : _data(std::exchange(other._data, nullptr))
    , _mapping(std::exchange(other._mapping, nullptr))
    , _mappingLength(std::exchange(other._mappingLength, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
        _release();
        _data = std::exchange(other._data, nullptr);
        _mapping = std::exchange(other._mapping, nullptr);
        _mappingLength = std::exchange(other._mappingLength, 0);
    }
    return *this;
}

LargeBuffer LargeBuffer::allocate(std::size_t bytes) noexcept {
    LargeBuffer buffer;
#if defined(__linux__)
    if (bytes >= mappedFrom) {
        const std::size_t length = bytes + hugePage;  // room to align the start
        void* mapping = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping != MAP_FAILED) {
            const auto start = (reinterpret_cast<std::uintptr_t>(mapping) + hugePage - 1) & ~(hugePage - 1);
            ::madvise(reinterpret_cast<void*>(start), bytes,
                      MADV_HUGEPAGE);  // a hint; ignored when unavailable
            buffer._data = reinterpret_cast<std::uint8_t*>(start);
            buffer._mapping = mapping;
            buffer._mappingLength = length;
        }
        return buffer;
    }
#endif
    buffer._data = new (std::nothrow) std::uint8_t[bytes];
    return buffer;
}

void LargeBuffer::_release() noexcept {
#if defined(__linux__)
    if (_mapping != nullptr) {
        ::munmap(_mapping, _mappingLength);
        _mapping = nullptr;
        _data = nullptr;
        return;
    }
#endif
    delete[] _data;
    _data = nullptr;
}

}  // namespace pixmill::imaging
