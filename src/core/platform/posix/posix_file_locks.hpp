#pragma once

#include "src/core/platform/ifile_locks.hpp"

namespace quorvel {

// Open-file-description locks (fcntl F_OFD_SETLK): they belong to one opening of the file, so two
// attempts of one process exclude each other as two processes do, and they go when that opening is closed
// or the process ends.
class PosixFileLocks final : public IFileLocks {
  public:
    [[nodiscard]] FileLockAttempt tryLock(const std::filesystem::path& file,
                                          std::string_view record) override;
};

}  // namespace quorvel
