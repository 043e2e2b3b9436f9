/*
 * Takes an exclusive lock on one byte of a file and keeps the holder's record in the bytes before
 * it. tryLock tries the lock without waiting, then either reads the other holder's record for the
 * caller or writes its own and hands out an object that owns the descriptor.
 */
#include "src/core/platform/posix/posix_file_locks.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "src/core/util/utf8_path.hpp"

namespace quorvel {
namespace {

// The opened lock file; closing it lets the lock go.
class PosixHeldFileLock final : public IHeldFileLock {
  public:
    explicit PosixHeldFileLock(int descriptor) : _descriptor(descriptor) {}
    ~PosixHeldFileLock() override {
        // The record goes first, while the lock is still ours, so it never describes a process that has
        // let go.
        if (::ftruncate(_descriptor, 0) != 0) {
            // A stale record is harmless: the lock itself goes with the descriptor.
        }
        ::close(_descriptor);
    }
    PosixHeldFileLock(const PosixHeldFileLock&) = delete;
    PosixHeldFileLock& operator=(const PosixHeldFileLock&) = delete;

  private:
    const int _descriptor;
};

// The braces evaluate errno first, before building the message can change it.
std::system_error failure(const char* what, const std::filesystem::path& file) {
    return {errno, std::generic_category(), std::string(what) + " " + utf8Of(file)};
}

void writeRecord(int descriptor, std::string_view record, const std::filesystem::path& file) {
    // Keeps the record clear of the locked byte: were the offset 100, a record of 100 bytes or
    // more would be cut to 99.
    if (record.size() >= IFileLocks::lockedByteOffset) {
        record = record.substr(0, IFileLocks::lockedByteOffset - 1);
    }
    // Emptied first, so a shorter record leaves no tail of a longer one.
    if (::ftruncate(descriptor, 0) != 0) {
        throw failure("Cannot write", file);
    }
    std::size_t written = 0;
    while (written < record.size()) {
        const ssize_t count = ::pwrite(descriptor, record.data() + written, record.size() - written,
                                       static_cast<off_t>(written));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            throw failure("Cannot write", file);
        }
        written += static_cast<std::size_t>(count);
    }
}

// A failed read gives an empty record, not an error, so the caller still learns that the lock is
// taken.
std::string readRecord(int descriptor) {
    std::string record(IFileLocks::lockedByteOffset, '\0');
    ssize_t count = 0;
    do {
        count = ::pread(descriptor, record.data(), record.size(), 0);
    } while (count < 0 && errno == EINTR);
    record.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return record;
}

}  // namespace

FileLockAttempt PosixFileLocks::tryLock(const std::filesystem::path& file, std::string_view record) {
    // Opened without O_TRUNC: the file may hold another holder's record, which must outlive a
    // failed attempt. O_NOFOLLOW refuses a link as the last name.
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (descriptor < 0) {
        throw failure("Cannot open", file);
    }
    // Zeroed because open-file-description locks require l_pid to be 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(lockedByteOffset);
    lock.l_len = 1;
    FileLockAttempt attempt;
    if (::fcntl(descriptor, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        if (error == EAGAIN || error == EACCES) {
            attempt.holderRecord = readRecord(descriptor);
            ::close(descriptor);
            return attempt;
        }
        if (error != ENOLCK && error != EOPNOTSUPP && error != ENOSYS) {
            ::close(descriptor);
            // failure() reads errno, which close may have changed.
            errno = error;
            throw failure("Cannot lock", file);
        }
        attempt.unenforced = true;  // a file system without locks: nothing to keep out, nothing to wait for
    }
    // Owns the descriptor before the record is written, so a write that throws closes it and lets
    // the lock go.
    auto held = std::make_unique<PosixHeldFileLock>(descriptor);
    writeRecord(descriptor, record, file);
    attempt.held = std::move(held);
    return attempt;
}

}  // namespace quorvel
