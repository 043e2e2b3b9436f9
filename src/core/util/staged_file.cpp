/*
 * Writes a file under a temporary name and gives it its final name only when complete. A
 * StagedFile goes through construction, any number of append calls and one publish; if it is not
 * published, its destructor closes and removes the temporary file. An open descriptor means it
 * still takes data, and a non-empty path means there is a file to remove. writeFileAtomically runs
 * the whole sequence, and syncFolder flushes the new name itself when asked.
 */
#include "src/core/util/staged_file.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "src/core/photo_library/temporary_names.hpp"
#include "src/core/util/folder_rename.hpp"
#include "src/core/util/uuid.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

// The default argument is evaluated at each call, so it takes errno as the failed call left it.
[[noreturn]] void fail(const char* what, const fs::path& path, int error = errno) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

void syncDescriptor(int fd, const fs::path& path) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            fail("Cannot flush file", path);
        }
    }
}

}  // namespace

fs::path temporaryPath(const fs::path& folder, std::string_view nameHint, std::size_t reservedBytes) {
    return folder / TemporaryNames::make(nameHint, generateUuidV4().substr(0, TemporaryNames::randomBytes),
                                         reservedBytes);
}

StagedFile::StagedFile(const fs::path& folder, std::string_view nameHint) {
    _path = temporaryPath(folder, nameHint);
    // If this fails the destructor does not run, so a file that already had the name is left
    // alone.
    _fd = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (_fd < 0) {
        fail("Cannot create file", _path);
    }
}

StagedFile::~StagedFile() {
    _discard();
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : _path(std::move(other._path)), _fd(std::exchange(other._fd, -1)), _size(std::exchange(other._size, 0)) {
    // A moved-from path has no specified content, and _discard would unlink whatever it still
    // named.
    other._path.clear();
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        _discard();
        _path = std::move(other._path);
        other._path.clear();
        _fd = std::exchange(other._fd, -1);
        _size = std::exchange(other._size, 0);
    }
    return *this;
}

void StagedFile::_discard() noexcept {
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
    if (!_path.empty()) {
        ::unlink(_path.c_str());
        _path.clear();
    }
}

void StagedFile::append(std::string_view bytes) {
    if (_fd < 0) {
        fail("Cannot write file", _path, EBADF);
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("Cannot write file", _path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        _size += static_cast<std::uint64_t>(written);
    }
}

void StagedFile::_closeFile() {
    // Cleared first so that _discard does not close the number again if close fails; the path
    // stays, so the file is still removed.
    const int fd = std::exchange(_fd, -1);
    if (::close(fd) != 0) {
        fail("Cannot close file", _path);
    }
}

void StagedFile::publish(const fs::path& target, Target mode, Durability durability) {
    if (_fd < 0) {
        fail("Cannot publish file", _path, EBADF);
    }
    // Content is flushed before the rename, so that the target's name does not come to stand for
    // data not yet on disk.
    syncDescriptor(_fd, _path);
    _closeFile();
    std::error_code renameError;
    if (mode == Target::replaceExisting) {
        fs::rename(_path, target, renameError);
    } else {
        try {
            renameWithoutReplacing(_path, target);
        } catch (const fs::filesystem_error& error) {
            renameError = error.code();
            // Only a cross-device error goes on to the copy below; others, such as a taken target,
            // leave here.
            if (renameError != std::errc::cross_device_link) {
                throw;
            }
        }
    }
    if (renameError == std::errc::cross_device_link) {
        // Another file system: copy into a staged file beside the target, then publish that one.
        StagedFile copy(target.parent_path(), target.filename().string());
        std::error_code copyError;
        // Fills the file that copy already holds open, so the nested publish can flush it through
        // its own descriptor.
        fs::copy_file(_path, copy._path, fs::copy_options::overwrite_existing, copyError);
        if (copyError) {
            throw fs::filesystem_error("Cannot copy file", _path, copy._path, copyError);
        }
        copy._size = _size;
        copy.publish(target, mode, durability);
        _discard();
        return;
    }
    if (renameError) {
        throw fs::filesystem_error("Cannot rename", _path, target, renameError);
    }
    // The temporary name no longer exists, so the destructor has nothing to remove.
    _path.clear();
    _size = 0;
    // The target is in place by now, so a throw from here does not mean that it was not published.
    if (durability == Durability::contentAndName) {
        syncFolder(target.parent_path().empty() ? fs::path(".") : target.parent_path());
    }
}

void writeFileAtomically(const fs::path& path, std::string_view bytes, StagedFile::Target mode,
                         Durability durability) {
    // A bare name such as "a.jpg" has an empty parent, which stands for the current folder.
    StagedFile file(path.parent_path().empty() ? fs::path(".") : path.parent_path(), path.filename().string());
    file.append(bytes);
    file.publish(path, mode, durability);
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
    // Saved because the folder check below may change errno.
    const int error = errno;
    std::error_code ignored;
    // A plain file of that name still fails, and so does a missing parent, since mkdir makes one
    // level only.
    if (error == EEXIST && fs::is_directory(folder, ignored)) {
        return;  // already there, or made by a concurrent writer
    }
    fail("Cannot create folder", folder, error);
}

}  // namespace quorvel
