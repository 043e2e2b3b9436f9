/*
 * Tells whether a stream leads to a terminal; a stream without a descriptor does not.
 */
#include "src/core/platform/terminal.hpp"

#include <stdio.h>
#include <unistd.h>

namespace quorvel {

bool isTerminal(std::FILE* stream) {
    const int descriptor = ::fileno(stream);
    return descriptor >= 0 && ::isatty(descriptor) == 1;
}

void writeTerminalInUtf8() {}

}  // namespace quorvel
