#include "src/core/platform/system_platform.hpp"

#include "src/core/platform/windows/win32_file_locks.hpp"
#include "src/core/platform/windows/win32_host_info.hpp"

namespace quorvel {

std::unique_ptr<IFileLocks> makeSystemFileLocks() {
    return std::make_unique<Win32FileLocks>();
}

std::unique_ptr<IHostInfo> makeSystemHostInfo() {
    return std::make_unique<Win32HostInfo>();
}

}  // namespace quorvel
