/*
 * Lets a thread wait for SIGINT and SIGTERM. blockStopSignals must run before other threads start:
 * they inherit the mask, and a thread without it could take the signal's default action, which
 * ends the process.
 */
#include "src/core/platform/stop_signals.hpp"

#include <ctime>

#include <pthread.h>
#include <signal.h>

namespace quorvel {
namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void blockStopSignals() {
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int waitForStopSignal() {
    const sigset_t set = stopSignals();
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    return signal;
}

bool waitForStopSignalFor(std::chrono::milliseconds timeout) {
    const sigset_t set = stopSignals();
    // Split for timespec: 1500 ms gives 1 s and 500000000 ns. A timeout or an interrupted wait
    // returns false.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timespec wait{static_cast<std::time_t>(seconds.count()),
                        static_cast<long>(std::chrono::nanoseconds(timeout - seconds).count())};
    return ::sigtimedwait(&set, nullptr, &wait) > 0;
}

void acknowledgeStop() {}

}  // namespace quorvel
