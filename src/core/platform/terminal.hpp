#pragma once

#include <cstdio>

namespace quorvel {

// Whether stream goes to a terminal (where a progress bar can be redrawn in place), not to a file or a pipe.
[[nodiscard]] bool isTerminal(std::FILE* stream);

}  // namespace quorvel
