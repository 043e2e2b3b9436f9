#pragma once

#include <cstdint>

namespace quorvel {

// The id of this process, as the system's tools show it.
[[nodiscard]] std::int64_t currentProcessId();

}  // namespace quorvel
