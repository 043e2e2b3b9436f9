#include "windows_plugin/imaging/atomic_output_file.hpp"

#include <cerrno>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace pixmill::imaging {

namespace {

std::string randomSuffix() {
    std::random_device random;
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(random()));
    return text;
}

}  // namespace

AtomicOutputFile::~AtomicOutputFile() {
    _discard();
}

HRESULT AtomicOutputFile::open(const std::filesystem::path& path) {
    if (_fd >= 0 || _committed) {
        return hr::wrongState;
    }
    if (!path.has_filename()) {
        return hr::invalidName;
    }
    _path = path;
    for (int attempt = 0; attempt < 8; ++attempt) {
        _temporaryPath =
            path.parent_path() / ("." + path.filename().string() + "." + randomSuffix() + ".tmp");
        _fd = ::open(_temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (_fd >= 0) {
            return hr::ok;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    const int error = errno;
    _temporaryPath.clear();
    return error == ENOENT ? hr::pathNotFound : hresultFromErrno(error);
}

HRESULT AtomicOutputFile::write(const std::uint8_t* data, std::size_t size) {
    if (_fd < 0) {
        return hr::wrongState;
    }
    const off_t start = _size;
    while (size > 0) {
        const ssize_t written = ::write(_fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return hresultFromErrno(errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        _size += written;
    }
#if defined(__linux__)
    // Start writing these bytes to the disk now, while the rest is still being made, so that the flush in
    // commit() has little left to wait for. Only a hint: commit() flushes whatever it does not do.
    ::sync_file_range(_fd, start, _size - start, SYNC_FILE_RANGE_WRITE);
#endif
    return hr::ok;
}

HRESULT AtomicOutputFile::commit() {
    if (_fd < 0) {
        return hr::wrongState;
    }
    // The data and what is needed to read it back (size, blocks) on the disk before the name points at it:
    // after a power cut the name shows either the old file or the whole new one, never an empty one.
    if (::fdatasync(_fd) != 0) {
        return hresultFromErrno(errno);
    }
    const int fd = _fd;
    _fd = -1;
    if (::close(fd) != 0) {
        return hresultFromErrno(errno);
    }
    if (::rename(_temporaryPath.c_str(), _path.c_str()) != 0) {
        return hresultFromErrno(errno);
    }
    _committed = true;
    return hr::ok;
}

void AtomicOutputFile::_discard() noexcept {
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
    if (!_committed && !_temporaryPath.empty()) {
        ::unlink(_temporaryPath.c_str());
    }
}

}  // namespace pixmill::imaging
