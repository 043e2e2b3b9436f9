#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace quorvel {

// The events a Windows console sends to its program's control handler, by their documented numbers (the
// Windows build checks them against the system's).
enum class ConsoleEvent : unsigned long {
    ctrlC = 0,
    ctrlBreak = 1,
    close = 2,  // the console window is closed
    logoff = 5,
    shutdown = 6,
};

// The stop request a console event stands for: SIGINT for Ctrl+C; SIGTERM for Ctrl+Break, closing the
// console, logging off and shutting down; none for any other event.
[[nodiscard]] std::optional<int> stopSignalOf(unsigned long consoleEvent);

// Whether the system ends the process as soon as the handler of this event returns (closing the console,
// logging off, shutting down), so that the handler must wait for the program to finish stopping.
[[nodiscard]] bool endsProcessAfterHandler(unsigned long consoleEvent);

// Stop requests that the system delivers on threads of its own (the console's control handler), queued for
// the thread that waits for them, and the word of that thread that it has finished stopping. Safe to use
// from any thread.
class StopRequests {
  public:
    // Queues a request (SIGINT or SIGTERM). One already waiting with the same number is not queued again,
    // as a pending signal is not on POSIX.
    void post(int signal);

    // The oldest request, taken; waits for one.
    [[nodiscard]] int take();
    // The oldest request, taken; waits up to timeout for one.
    [[nodiscard]] std::optional<int> takeFor(std::chrono::milliseconds timeout);

    // The program has finished stopping: every wait below ends, now and from now on.
    void acknowledge();
    // Waits up to timeout for acknowledge(); whether it came.
    [[nodiscard]] bool waitForAcknowledgementFor(std::chrono::milliseconds timeout);

  private:
    [[nodiscard]] int _takeFront();

    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<int> _pending;
    bool _acknowledged{false};
};

}  // namespace quorvel
