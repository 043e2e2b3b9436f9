/*
 * Gives the Windows process id, an unsigned 32-bit number, as a signed 64-bit one.
 */
#include "src/core/platform/process_id.hpp"

#include "src/core/platform/windows/windows_api.hpp"

namespace quorvel {

std::int64_t currentProcessId() {
    return static_cast<std::int64_t>(GetCurrentProcessId());
}

}  // namespace quorvel
