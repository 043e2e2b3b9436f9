#pragma once

#include <chrono>

namespace quorvel {

// The requests to stop that a program without window gets from its user or from the system: SIGINT
// (Ctrl+C) and SIGTERM. A Windows version gives the console's Ctrl+C as SIGINT and its Ctrl+Break, close,
// log-off and shut-down events as SIGTERM (both numbers are standard C++, <csignal>).

// From here on, stop requests no longer end the process: they wait for the functions below. Call it before
// any thread is created (threads inherit it), so that no other thread takes them.
void blockStopSignals();

// Blocks until a stop request arrives; gives its number (SIGINT or SIGTERM).
[[nodiscard]] int waitForStopSignal();

// Waits up to timeout for a stop request; whether one came (it is then taken).
[[nodiscard]] bool waitForStopSignalFor(std::chrono::milliseconds timeout);

}  // namespace quorvel
