/*
 * Gives the process id as 64 bits, whatever the width of pid_t.
 */
#include "src/core/platform/process_id.hpp"

#include <unistd.h>

namespace quorvel {

std::int64_t currentProcessId() {
    return static_cast<std::int64_t>(::getpid());
}

}  // namespace quorvel
