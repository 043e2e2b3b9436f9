#include "windows_plugin/imaging/turbo/file_bytes.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixmill::imaging {

namespace {

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : _fd(fd) {}
    ~FileDescriptor() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int get() const noexcept { return _fd; }

  private:
    int _fd;
};

HRESULT openError(const std::filesystem::path& path, int error) {
    if (error != ENOENT) {
        return hresultFromErrno(error);
    }
    // Windows tells a missing file from a missing folder on the way.
    struct stat folder {};
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty() && ::stat(parent.c_str(), &folder) != 0) {
        return hr::pathNotFound;
    }
    return hr::fileNotFound;
}

}  // namespace

HRESULT readFileBytes(const std::filesystem::path& path, std::shared_ptr<const FileBytes>& bytes) {
    if (path.empty()) {
        return hr::fileNotFound;
    }
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return openError(path, errno);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return hresultFromErrno(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return hr::accessDenied;
    }
    if (static_cast<std::uintmax_t>(status.st_size) > FileBytes::maxSize) {
        return hr::imageSizeOutOfRange;
    }
    auto content = std::make_shared<FileBytes>();
    content->buffer = LargeBuffer::allocate(static_cast<std::size_t>(status.st_size) + 1);
    if (!content->buffer) {
        return hr::outOfMemory;
    }
    // Read to the end, whatever the size said (the file may change while it is read).
    const std::size_t capacity = static_cast<std::size_t>(status.st_size);
    while (content->size < capacity) {
        const ssize_t count =
            ::read(file.get(), content->buffer.data() + content->size, capacity - content->size);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return hresultFromErrno(errno);
        }
        if (count == 0) {
            break;  // shorter than it was: decode what is there
        }
        content->size += static_cast<std::size_t>(count);
    }
    bytes = std::move(content);
    return hr::ok;
}

}  // namespace pixmill::imaging
