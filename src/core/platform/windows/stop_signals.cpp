#include "src/core/platform/stop_signals.hpp"

#include <chrono>

#include "src/core/platform/stop_requests.hpp"
#include "src/core/platform/windows/windows_api.hpp"

namespace quorvel {
namespace {

static_assert(static_cast<unsigned long>(ConsoleEvent::ctrlC) == CTRL_C_EVENT);
static_assert(static_cast<unsigned long>(ConsoleEvent::ctrlBreak) == CTRL_BREAK_EVENT);
static_assert(static_cast<unsigned long>(ConsoleEvent::close) == CTRL_CLOSE_EVENT);
static_assert(static_cast<unsigned long>(ConsoleEvent::logoff) == CTRL_LOGOFF_EVENT);
static_assert(static_cast<unsigned long>(ConsoleEvent::shutdown) == CTRL_SHUTDOWN_EVENT);

// How long the handler of a closing console (or of a log-off, a shut-down) keeps the process alive for the
// program to stop: about what the system allows before it ends the process anyway.
constexpr std::chrono::seconds stopGrace{5};

// Never destroyed: the system calls the handler on a thread of its own, which may still wait on it while
// the main thread runs the program's exit.
StopRequests& requests() {
    static auto* const instance = new StopRequests();
    return *instance;
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    const auto signal = stopSignalOf(event);
    if (!signal) {
        return FALSE;  // the next handler, the system's by default
    }
    requests().post(*signal);
    if (endsProcessAfterHandler(event)) {
        // The system ends the process once this returns: give the program its time to stop cleanly.
        (void)requests().waitForAcknowledgementFor(stopGrace);
    }
    return TRUE;
}

}  // namespace

void blockStopSignals() {
    requests();  // made before any event can need it
    // It fails only for a handler the system cannot take, which this one is not: nothing to report, as on
    // POSIX.
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

int waitForStopSignal() {
    return requests().take();
}

bool waitForStopSignalFor(std::chrono::milliseconds timeout) {
    return requests().takeFor(timeout).has_value();
}

void acknowledgeStop() {
    requests().acknowledge();
}

}  // namespace quorvel
