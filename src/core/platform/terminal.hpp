#pragma once

#include <cstdio>

namespace quorvel {

// Whether stream goes to a terminal (where a progress bar can be redrawn in place), not to a file or a pipe.
[[nodiscard]] bool isTerminal(std::FILE* stream);

// Makes the console show the program's output, UTF-8 text, as such: on Windows its output code page becomes
// UTF-8 (the console's own is an OEM one, where "é" shows as two signs); nothing to do on POSIX.
void writeTerminalInUtf8();

}  // namespace quorvel
