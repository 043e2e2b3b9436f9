#include "src/core/platform/open_file.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

namespace quorvel {

namespace {

[[noreturn]] void throwSystemError(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

#ifdef __linux__
// Opens path only when every name on the way is in the system's name cache (Linux 5.12 and later); -1
// with EAGAIN when one is not, when the file system would have to check with its server, or when the
// system is older (EINVAL, ENOSYS).
int openFromNameCache(const std::filesystem::path& path, int flags) noexcept {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_CACHED;
    return static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
}

// The type and size of an open file as the system holds them, without asking a network share afresh.
bool cachedStatus(int descriptor, struct statx& status) noexcept {
    return ::statx(descriptor, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE | STATX_SIZE, &status) == 0;
}
#endif

}  // namespace

std::optional<std::string> OpenFile::readIfInMemory(const std::filesystem::path& path,
                                                    std::uint64_t maxBytes) noexcept {
#ifdef __linux__
    const int descriptor = openFromNameCache(path, O_RDONLY | O_NONBLOCK);
    if (descriptor < 0) {
        return std::nullopt;
    }
    const OpenFile file(descriptor, 0, {});  // closes it
    struct statx status {};
    if (!cachedStatus(descriptor, status) || !S_ISREG(status.stx_mode) || status.stx_size > maxBytes) {
        return std::nullopt;
    }
    try {
        std::string bytes(static_cast<std::size_t>(status.stx_size), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            // RWF_NOWAIT: only bytes already in the page cache, else EAGAIN.
            iovec part{bytes.data() + done, bytes.size() - done};
            const ssize_t count = ::preadv2(descriptor, &part, 1, static_cast<off_t>(done), RWF_NOWAIT);
            if (count <= 0) {
                return std::nullopt;  // not in memory (or shorter than it was): the blocking path reads it
            }
            done += static_cast<std::size_t>(count);
        }
        return bytes;
    } catch (...) {
        return std::nullopt;
    }
#else
    (void)path;
    (void)maxBytes;
    return std::nullopt;
#endif
}

bool OpenFile::isRegularFileInMemory(const std::filesystem::path& path) noexcept {
#ifdef __linux__
    const int descriptor = openFromNameCache(path, O_PATH);
    if (descriptor < 0) {
        return false;
    }
    const OpenFile file(descriptor, 0, {});  // closes it
    struct statx status {};
    return cachedStatus(descriptor, status) && S_ISREG(status.stx_mode);
#else
    (void)path;
    return false;
#endif
}

std::optional<OpenFile> OpenFile::openRegular(std::filesystem::path path) {
    // Without waiting: a FIFO opens at once and is turned away below, where a plain open would wait for a
    // writer for ever (and so would a read of a device).
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        throwSystemError("Cannot open file", path, errno);
    }
    OpenFile file(descriptor, 0, std::move(path));  // closes it from here on
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        throwSystemError("Cannot read file", file._path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    // Reads of the file itself may wait on the disk as usual.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throwSystemError("Cannot open file", file._path, errno);
    }
    file._size = static_cast<std::uint64_t>(info.st_size);
    return file;
}

void OpenFile::_close() noexcept {
    if (_descriptor >= 0) {
        ::close(_descriptor);
        _descriptor = noNativeFileHandle;
    }
}

std::size_t OpenFile::_readSomeAt(char* into, std::size_t room, std::uint64_t offset) const {
    for (;;) {
        const ssize_t count = ::pread(_descriptor, into, room, static_cast<off_t>(offset));
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno != EINTR) {
            throwSystemError("Cannot read file", _path, errno);
        }
    }
}

}  // namespace quorvel
