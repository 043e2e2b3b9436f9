/*
 * Implements the file and folder operations with POSIX calls and reports their errors as the
 * HRESULT Windows would give. InputFile and OutputFile each own one descriptor, closed by the
 * destructor, and move data at explicit offsets, so no file position is shared between calls.
 * Errors pass through one errno table, except where the same errno means different things for
 * different calls: ENOENT is decided by the caller.
 */
#include "windows_plugin/platform/files.hpp"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixmill::platform {

namespace {

// The HRESULT for an errno value of a failed file operation, as Windows reports the same situation.
HRESULT hresultFromErrno(int error) noexcept {
    // ENOENT becomes a missing file here; callers that can tell a missing folder handle it before
    // coming to this table.
    switch (error) {
        case ENOENT:
            return hr::fileNotFound;
        case ENOTDIR:
            return hr::pathNotFound;
        case EEXIST:
            return hr::fileExists;
        case EACCES:
        case EPERM:
        case EISDIR:  // Windows denies access when a folder is opened as a file
            return hr::accessDenied;
        case ENOMEM:
            return hr::outOfMemory;
        case ENOSPC:
        case EDQUOT:
            return hr::diskFull;
        case EROFS:
            return hr::writeProtect;
        case ENAMETOOLONG:
            return hr::filenameTooLong;
        case EBUSY:
        case ETXTBSY:
            return hr::sharingViolation;
        case EINVAL:
            return hr::invalidName;
        default:
            return hr::fail;
    }
}

// Windows tells a missing file from a missing folder on the way.
HRESULT missingFileError(const std::filesystem::path& path) {
    // For "a/b.jpg" the answer depends on whether "a" can be examined. A bare "b.jpg" has an empty
    // parent, which stat would reject, so it counts as a missing file.
    struct stat folder {};
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty() && ::stat(parent.c_str(), &folder) != 0) {
        return hr::pathNotFound;
    }
    return hr::fileNotFound;
}

int descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

}  // namespace

std::filesystem::path pathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::string(text));
}

HRESULT InputFile::open(const std::filesystem::path& path, std::shared_ptr<const InputFile>& file) {
    if (path.empty()) {
        return hr::fileNotFound;
    }
    // Without waiting: a pipe (a FIFO put in a folder) opens at once, and is refused below, where a plain
    // open would wait for a writer forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno == ENOENT ? missingFileError(path) : hresultFromErrno(errno);
    }
    // The size stays 0 until the checks below have passed. An early return works out its HRESULT
    // from errno before this object's destructor closes the descriptor.
    std::unique_ptr<InputFile> opened(new InputFile(fd, 0));  // closes fd from here on
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return hresultFromErrno(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return hr::accessDenied;
    }
    // O_NONBLOCK was wanted only for the opening, so it is taken off again while the other status
    // flags are kept.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return hresultFromErrno(errno);
    }
    opened->_size = static_cast<std::uint64_t>(status.st_size);
    file = std::move(opened);
    return hr::ok;
}

InputFile::~InputFile() {
    ::close(descriptor(_handle));
}

// Repeats because pread may return fewer bytes than asked for. Asking for 32 bytes at offset 90 of
// a 100-byte file gives 10, then 0, so read ends at 10 with hr::ok: a short read is not a failure,
// and the caller has to compare read with size. After an error, read holds the bytes obtained
// before it.
HRESULT InputFile::readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size,
                          std::size_t& read) const noexcept {
    read = 0;
    while (read < size) {
        const ssize_t count =
            ::pread(descriptor(_handle), buffer + read, size - read, static_cast<off_t>(offset + read));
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

// O_EXCL makes the check for an existing name and the creation one step, so an existing file is
// never opened or cut short. With O_CREAT, ENOENT points to the folder rather than the file, hence
// hr::pathNotFound.
HRESULT OutputFile::createNew(const std::filesystem::path& path, std::unique_ptr<OutputFile>& file) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return errno == ENOENT ? hr::pathNotFound : hresultFromErrno(errno);
    }
    file.reset(new OutputFile(fd));
    return hr::ok;
}

OutputFile::~OutputFile() {
    close();
}

// A partial write moves all three values on: if 6 of 10 bytes at offset 0 are written, the next
// round writes 4 bytes at offset 6. A signal (EINTR) only repeats the round.
HRESULT OutputFile::writeAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t written = ::pwrite(descriptor(_handle), data, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return hresultFromErrno(errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
    }
    return hr::ok;
}

// Does nothing outside Linux. The result is ignored since this is only a hint; flush() is what
// reports whether the data reached the disk.
void OutputFile::startWriteBack([[maybe_unused]] std::uint64_t offset,
                                [[maybe_unused]] std::uint64_t size) noexcept {
#if defined(__linux__)
    ::sync_file_range(descriptor(_handle), static_cast<off_t>(offset), static_cast<off_t>(size),
                      SYNC_FILE_RANGE_WRITE);
#endif
}

HRESULT OutputFile::flush() noexcept {
    return ::fdatasync(descriptor(_handle)) == 0 ? hr::ok : hresultFromErrno(errno);
}

HRESULT OutputFile::close() noexcept {
    if (!_open) {
        return hr::ok;
    }
    // Cleared before the system call, so that even a failed close is not tried again by the
    // destructor: the descriptor number may by then belong to another file.
    _open = false;
    return ::close(descriptor(_handle)) == 0 ? hr::ok : hresultFromErrno(errno);
}

HRESULT replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
    return ::rename(from.c_str(), to.c_str()) == 0 ? hr::ok : hresultFromErrno(errno);
}

void removeFile(const std::filesystem::path& path) noexcept {
    ::unlink(path.c_str());
}

// stat follows symbolic links, so a link whose target is gone counts as missing.
PathState pathState(const std::filesystem::path& path) noexcept {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        return PathState::exists;
    }
    return errno == ENOENT || errno == ENOTDIR ? PathState::missing : PathState::unknown;
}

HRESULT createFolder(const std::filesystem::path& path) noexcept {
    if (::mkdir(path.c_str(), 0755) == 0) {
        return hr::ok;
    }
    // Saved because the stat below may overwrite errno.
    const int error = errno;
    if (error == EEXIST) {
        struct stat status {};
        // The name is taken: a folder, or a link to one, counts as success, anything else as
        // hr::fileExists.
        return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? hr::ok : hr::fileExists;
    }
    // A missing parent, or a file where a parent folder should be: Windows says path not found to both.
    return error == ENOENT || error == ENOTDIR ? hr::pathNotFound : hresultFromErrno(error);
}

}  // namespace pixmill::platform
