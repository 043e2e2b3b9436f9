#pragma once

#include "src/core/platform/ifile_locks.hpp"

namespace quorvel {

// Byte-range locks of Windows (LockFileEx) on a handle of the file opened with every sharing mode, so that
// other processes can still read the holder's record, replace or remove the file. A lock belongs to its
// handle: two attempts of one process exclude each other as two processes do, and the system lets it go
// when the handle is closed or the process ends. Windows only (compiled elsewhere only to check it).
// Failures of the system throw std::system_error with the Win32 error code.
class Win32FileLocks final : public IFileLocks {
  public:
    [[nodiscard]] FileLockAttempt tryLock(const std::filesystem::path& file,
                                          std::string_view record) override;
};

}  // namespace quorvel
