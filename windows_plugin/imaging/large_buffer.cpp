/*
 * Takes blocks of 4 MiB and more from the system as pages and smaller ones from new[], and frees
 * each the way it was obtained. A non-null _pages.data marks page memory, so moves and releases
 * must update _data and _pages together.
 */
#include "windows_plugin/imaging/large_buffer.hpp"

#include <new>
#include <utility>

namespace pixmill::imaging {

namespace {

constexpr std::size_t pagesFrom = std::size_t{4} << 20;

}  // namespace

LargeBuffer::~LargeBuffer() {
    _release();
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : _data(std::exchange(other._data, nullptr)), _pages(std::exchange(other._pages, {})) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
        _release();
        _data = std::exchange(other._data, nullptr);
        _pages = std::exchange(other._pages, {});
    }
    return *this;
}

LargeBuffer LargeBuffer::allocate(std::size_t bytes) noexcept {
    LargeBuffer buffer;
    if (bytes >= pagesFrom) {
        buffer._pages = platform::allocatePages(bytes);
        buffer._data = buffer._pages.data;
        return buffer;
    }
    // A throwing new would end the program in this noexcept function; here a failure gives a null
    // pointer, which callers test.
    buffer._data = new (std::nothrow) std::uint8_t[bytes];
    return buffer;
}

void LargeBuffer::_release() noexcept {
    if (_pages.data != nullptr) {
        platform::releasePages(std::exchange(_pages, {}));
    } else {
        delete[] _data;
    }
    _data = nullptr;
}

}  // namespace pixmill::imaging
