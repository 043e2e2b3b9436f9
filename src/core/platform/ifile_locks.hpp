#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel {

// An exclusive lock on a file, this process's until the object is destroyed; the system also lets it go
// when the process ends in any way (a crash, kill -9, a power cut).
class IHeldFileLock {
  public:
    virtual ~IHeldFileLock() = default;
};

struct FileLockAttempt {
    // Set when the lock was taken.
    std::unique_ptr<IHeldFileLock> held;
    // With `held`: the file system does not support locks (a share mounted without them), so other
    // processes are not kept out.
    bool unenforced{false};
    // Without `held`: what the process that holds the lock wrote into the file (empty, or cut short, when
    // it has not finished writing it).
    std::string holderRecord;
};

// Advisory locks that keep processes apart, on this computer and over a network share whose server honours
// them. The lock covers one byte past the record, never the record itself, so a holder's record stays
// readable where locks are mandatory (Windows): both systems lock the same byte of the same file, so
// their processes also keep each other out on one share.
class IFileLocks {
  public:
    // The locked byte; a record is shorter than this.
    static constexpr std::uint64_t lockedByteOffset = 4096;

    virtual ~IFileLocks() = default;

    // Tries, without waiting, to take the lock of the file (created when missing). Taken: the file then
    // holds `record` alone (cut to the locked byte's offset), until the lock goes. Held elsewhere, by
    // another process or another attempt of this one: the holder's record, and nothing is changed. Throws
    // std::system_error when the file cannot be opened, or locked for another reason.
    [[nodiscard]] virtual FileLockAttempt tryLock(const std::filesystem::path& file,
                                                  std::string_view record) = 0;
};

}  // namespace quorvel
