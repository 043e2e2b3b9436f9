/*
 * Writes a file under a temporary path and pushes it to the disk. The constructor creates the
 * file, append adds bytes and counts them in _size, and _flushAndClose ends the writing; _discard
 * closes and deletes what is left, with an empty _path meaning nothing to delete. syncFolder does
 * for a folder's entries what the flush does for a file's bytes.
 */
#include "src/core/platform/staged_file.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace fs = std::filesystem;

namespace {

// The default reads errno at the call, so callers that do other work first pass the code they
// saved.
[[noreturn]] void fail(const char* what, const fs::path& path, int error = errno) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace

StagedFile::StagedFile(const fs::path& folder, std::string_view nameHint) {
    _path = temporaryPath(folder, nameHint);
    // O_EXCL fails on a name already taken, so another writer's file is left alone; no destructor
    // runs after the throw to delete it.
    _file = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (_file < 0) {
        fail("Cannot create file", _path);
    }
}

void StagedFile::_discard() noexcept {
    if (_file >= 0) {
        ::close(_file);
        _file = noNativeFileHandle;
    }
    if (!_path.empty()) {
        ::unlink(_path.c_str());
        _path.clear();
    }
}

void StagedFile::append(std::string_view bytes) {
    if (_file < 0) {
        fail("Cannot write file", _path, EBADF);
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(_file, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("Cannot write file", _path);
        }
        // write may take fewer bytes than offered: with 4 of 10 written, the next round offers the
        // last 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
        _size += static_cast<std::uint64_t>(written);
    }
}

void StagedFile::_flushAndClose() {
    while (::fsync(_file) != 0) {
        if (errno != EINTR) {
            fail("Cannot flush file", _path);
        }
    }
    // The handle is given up before the result is known: a failed close may still have freed the
    // descriptor, and closing it again could hit a file opened since.
    if (::close(std::exchange(_file, noNativeFileHandle)) != 0) {
        fail("Cannot close file", _path);
    }
}

void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fail("Cannot open folder", folder);
    }
    int error = 0;
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    ::close(fd);
    // Some file systems (network shares) cannot sync a folder; their entries are as safe as they get.
    if (error != 0 && error != EINVAL && error != ENOTSUP) {
        fail("Cannot flush folder", folder, error);
    }
}

void createFolderLevel(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0755) == 0) {
        return;
    }
    // Saved before is_directory makes system calls of its own.
    const int error = errno;
    std::error_code ignored;
    if (error == EEXIST && fs::is_directory(folder, ignored)) {
        return;  // already there, or made by a concurrent writer
    }
    fail("Cannot create folder", folder, error);
}

}  // namespace quorvel
