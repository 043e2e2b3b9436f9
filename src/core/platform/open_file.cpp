/*
 * Reads an open file by offset and passes its handle from one owner to the next. The loops ask
 * _readSomeAt for the bytes after those already got and take a count of 0 as the end, so they need
 * no file position and cope with short reads. A moved-from object holds noNativeFileHandle, which
 * _close passes over, so the handle is not closed twice.
 */
#include "src/core/platform/open_file.hpp"

#include <algorithm>
#include <utility>

namespace quorvel {

OpenFile::~OpenFile() {
    _close();
}

OpenFile::OpenFile(OpenFile&& other) noexcept
    : _descriptor(std::exchange(other._descriptor, noNativeFileHandle))
    , _size(std::exchange(other._size, 0))
    , _path(std::move(other._path)) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
    // Without this test a self-move would close the handle and keep nothing.
    if (this != &other) {
        _close();
        _descriptor = std::exchange(other._descriptor, noNativeFileHandle);
        _size = std::exchange(other._size, 0);
        _path = std::move(other._path);
    }
    return *this;
}

std::string OpenFile::readAll() const {
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(_size));
    std::size_t done = 0;
    for (;;) {
        // Also true at once for a size of 0. A 10-byte file fills its 10 bytes, the buffer grows
        // to 16394, and the next read returns 0, which cuts it back to 10.
        if (done == bytes.size()) {
            bytes.resize(done + 16 * 1024);  // room to see the end, or what was added since opening
        }
        const std::size_t count = _readSomeAt(bytes.data() + done, bytes.size() - done, done);
        if (count == 0) {
            bytes.resize(done);
            return bytes;
        }
        done += count;
    }
}

std::string OpenFile::readFirst(std::size_t maxBytes) const {
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(_size, maxBytes)), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t count = _readSomeAt(bytes.data() + done, bytes.size() - done, done);
        if (count == 0) {
            break;  // shorter than it was
        }
        done += count;
    }
    bytes.resize(done);
    return bytes;
}

void OpenFile::preload() const {
    char scratch[64 * 1024];  // reused at every step, so it stays in the processor's cache
    std::uint64_t done = 0;
    while (done < _size) {
        const std::size_t room =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof scratch, _size - done));
        const std::size_t count = _readSomeAt(scratch, room, done);
        if (count == 0) {
            return;  // shorter than it was: the sender finds out
        }
        done += count;
    }
}

}  // namespace quorvel
