#include "src/core/platform/system_platform.hpp"

#include "src/core/platform/posix/posix_file_locks.hpp"
#include "src/core/platform/posix/posix_host_info.hpp"

namespace quorvel {

std::unique_ptr<IFileLocks> makeSystemFileLocks() {
    return std::make_unique<PosixFileLocks>();
}

std::unique_ptr<IHostInfo> makeSystemHostInfo() {
    return std::make_unique<PosixHostInfo>();
}

}  // namespace quorvel
