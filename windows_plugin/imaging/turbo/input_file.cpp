/*
 * Opens a regular file and reads it by offset, turning errno values into HRESULTs. open() sets its
 * result only after the file has passed its checks, and the object closes the descriptor when it
 * is destroyed. readAt() does not use the descriptor's file position, so calls do not disturb each
 * other.
 */
#include "windows_plugin/imaging/turbo/input_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixmill::imaging {

namespace {

HRESULT openError(const std::filesystem::path& path, int error) {
    // The error comes in as an argument because the stat call below may change errno.
    if (error != ENOENT) {
        return hresultFromErrno(error);
    }
    // Windows tells a missing file from a missing folder on the way.
    struct stat folder {};
    const std::filesystem::path parent = path.parent_path();
    // For a/b.jpg, a missing folder a gives pathNotFound; a bare file name has no parent to look
    // up.
    if (!parent.empty() && ::stat(parent.c_str(), &folder) != 0) {
        return hr::pathNotFound;
    }
    return hr::fileNotFound;
}

}  // namespace

HRESULT InputFile::open(const std::filesystem::path& path, std::shared_ptr<const InputFile>& file) {
    if (path.empty()) {
        return hr::fileNotFound;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return openError(path, errno);
    }
    std::unique_ptr<InputFile> opened(new InputFile(fd, 0));  // closes fd from here on
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return hresultFromErrno(errno);
    }
    // Opening a folder with O_RDONLY succeeds, so it has to be turned away here.
    if (!S_ISREG(status.st_mode)) {
        return hr::accessDenied;
    }
    opened->_size = static_cast<std::uint64_t>(status.st_size);
    file = std::move(opened);
    return hr::ok;
}

InputFile::~InputFile() {
    ::close(_fd);
}

HRESULT InputFile::readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size,
                          std::size_t& read) const noexcept {
    read = 0;
    while (read < size) {
        // pread may return less than asked: after 60 of 100 bytes, the next call asks for 40 at
        // offset + 60.
        const ssize_t count = ::pread(_fd, buffer + read, size - read, static_cast<off_t>(offset + read));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return hresultFromErrno(errno);
        }
        if (count == 0) {
            break;  // the end of the file
        }
        read += static_cast<std::size_t>(count);
    }
    return hr::ok;
}

}  // namespace pixmill::imaging
