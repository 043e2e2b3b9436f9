/*
 * Publishes bytes in one step: they go to a hidden temporary file in the target's folder, which is
 * flushed, closed and then renamed to the target. TemporaryFile owns the descriptor and the name,
 * so an exception after creation runs its destructor, which removes the file. The two writing
 * functions differ only in whether the rename may replace an existing entry.
 */
#include "src/core/util/atomic_file.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "src/core/util/folder_rename.hpp"
#include "src/core/util/uuid.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// Closes the descriptor and removes the temporary file unless the rename happened.
class TemporaryFile {
  public:
    explicit TemporaryFile(fs::path path) : _path(std::move(path)) {
        // O_EXCL refuses a name already in use. A throw from this constructor skips the
        // destructor, so another writer's file of that name is not removed.
        _fd = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (_fd < 0) {
            fail("Cannot create file", _path);
        }
    }
    ~TemporaryFile() {
        if (_fd >= 0) {
            ::close(_fd);
        }
        if (!_committed) {
            std::error_code ignored;
            fs::remove(_path, ignored);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(_fd, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail("Cannot write file", _path);
            }
            // write may take fewer bytes than asked, so the rest goes round again.
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    void commitAs(const fs::path& target, bool replace = true) {
        // Flushed before the rename, so that the target's name does not come to stand for content
        // still missing from disk.
        if (::fsync(_fd) != 0) {
            fail("Cannot flush file", _path);
        }
        const int fd = _fd;
        // Given up before close; otherwise the destructor would close the same number again if
        // close fails.
        _fd = -1;
        if (::close(fd) != 0) {
            fail("Cannot close file", _path);
        }
        if (replace) {
            fs::rename(_path, target);
        } else {
            renameWithoutReplacing(_path, target);
        }
        _committed = true;
    }

  private:
    fs::path _path;
    int _fd{-1};
    bool _committed{false};
};

}  // namespace

fs::path temporaryPathFor(const fs::path& path) {
    return path.parent_path() /
           ("." + path.filename().string() + "." + generateUuidV4().substr(0, 8) + ".tmp");
}

void writeFileAtomically(const fs::path& path, std::string_view bytes) {
    TemporaryFile file(temporaryPathFor(path));
    file.write(bytes);
    file.commitAs(path);
}

void writeNewFileAtomically(const fs::path& path, std::string_view bytes) {
    TemporaryFile file(temporaryPathFor(path));
    file.write(bytes);
    file.commitAs(path, false);
}

}  // namespace quorvel
