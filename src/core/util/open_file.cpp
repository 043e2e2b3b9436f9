/*
 * Opens a regular file once and reads it through that descriptor, so reads keep to the same file
 * even if its path is renamed or replaced meanwhile. openRegular checks the type and records the
 * size; readAll and preload then read by explicit offset and leave the descriptor's position
 * alone. The object owns the descriptor, which moves hand over and the destructor closes.
 */
#include "src/core/util/open_file.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

[[noreturn]] void throwSystemError(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// pread until it reads something or reaches the end; 0 at the end. Throws on failure.
std::size_t readSomeAt(int descriptor, char* into, std::size_t room, std::uint64_t offset,
                       const std::filesystem::path& path) {
    for (;;) {
        const ssize_t count = ::pread(descriptor, into, room, static_cast<off_t>(offset));
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno != EINTR) {
            throwSystemError("Cannot read file", path, errno);
        }
    }
}

}  // namespace

std::optional<OpenFile> OpenFile::openRegular(std::filesystem::path path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        // A missing file is an ordinary answer; other failures, such as denied access, throw.
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        throwSystemError("Cannot open file", path, errno);
    }
    OpenFile file(descriptor, 0, std::move(path));  // closes it from here on
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        // path was moved from above, so the message takes the object's copy.
        throwSystemError("Cannot read file", file._path, errno);
    }
    // Opening a folder for reading can succeed, so the type is asked of the open descriptor.
    if (!S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    file._size = static_cast<std::uint64_t>(info.st_size);
    return file;
}

OpenFile::~OpenFile() {
    if (_descriptor >= 0) {
        ::close(_descriptor);
    }
}

OpenFile::OpenFile(OpenFile&& other) noexcept
    : _descriptor(std::exchange(other._descriptor, -1))
    , _size(std::exchange(other._size, 0))
    , _path(std::move(other._path)) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
    if (this != &other) {
        if (_descriptor >= 0) {
            ::close(_descriptor);
        }
        // -1 leaves the source with nothing to close.
        _descriptor = std::exchange(other._descriptor, -1);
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
        // Needed for an empty file too, as a read with no room would return 0 and look like the
        // end. With 100 bytes, the first read can fill the buffer, which grows to 16484; the next
        // read returns 0 and it is cut back to 100.
        if (done == bytes.size()) {
            bytes.resize(done + 16 * 1024);  // room to see the end, or what was added since opening
        }
        const std::size_t count =
            readSomeAt(_descriptor, bytes.data() + done, bytes.size() - done, done, _path);
        if (count == 0) {
            bytes.resize(done);
            return bytes;
        }
        done += count;
    }
}

// Reads up to the recorded size and drops the bytes, so that later reads can come from the
// system's file cache.
void OpenFile::preload() const {
    char scratch[64 * 1024];  // reused at every step, so it stays in the processor's cache
    std::uint64_t done = 0;
    while (done < _size) {
        const std::size_t room =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof scratch, _size - done));
        const std::size_t count = readSomeAt(_descriptor, scratch, room, done, _path);
        if (count == 0) {
            return;  // shorter than it was: the sender finds out
        }
        done += count;
    }
}

}  // namespace quorvel
