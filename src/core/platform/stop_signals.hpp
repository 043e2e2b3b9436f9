#pragma once

#include <chrono>

namespace quorvel {

// The requests to stop that a program without window gets from its user or from the system: SIGINT
// (Ctrl+C) and SIGTERM. On Windows the console's Ctrl+C comes as SIGINT and its Ctrl+Break, close,
// log-off and shut-down events as SIGTERM (both numbers are standard C++, <csignal>).

// From here on, stop requests no longer end the process: they wait for the functions below. Call it before
// any thread is created (threads inherit it), so that no other thread takes them. On Windows it installs
// the console's control handler.
void blockStopSignals();

// Blocks until a stop request arrives; gives its number (SIGINT or SIGTERM).
[[nodiscard]] int waitForStopSignal();

// Waits up to timeout for a stop request; whether one came (it is then taken).
[[nodiscard]] bool waitForStopSignalFor(std::chrono::milliseconds timeout);

// Says that the program has finished stopping (its server stopped, its log written): call it last, once
// everything is released. On Windows, closing the console, logging off and shutting down end the process as
// soon as their handler returns; the handler waits for this call (5 seconds at most, about what the
// system allows) so that the program stops cleanly first. Nothing to do on POSIX, where the process ends
// only when the program returns.
void acknowledgeStop();

}  // namespace quorvel
