#pragma once

#include <memory>

#include "src/core/platform/ifile_locks.hpp"
#include "src/core/platform/ihost_info.hpp"

namespace quorvel {

// The implementations of the platform interfaces over the system this program is built for (posix/), for
// the composition root and for the defaults of services that take them from it.
[[nodiscard]] std::unique_ptr<IFileLocks> makeSystemFileLocks();
[[nodiscard]] std::unique_ptr<IHostInfo> makeSystemHostInfo();

}  // namespace quorvel
