#include "src/app/headless_runner.hpp"

#include <cstdio>

#include <pthread.h>

#include "src/core/di/injection_container.hpp"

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

void HeadlessRunner::blockStopSignals() {
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int HeadlessRunner::run() {
    auto& log = *_container.logRepository;
    const auto sourceFolder = _container.sourceFolderRepository->getSourceFolderPath();
    if (!sourceFolder || sourceFolder->empty()) {
        std::fprintf(
            stderr,
            "No source folder: pass --source-folder DIR, or choose one in the application's window.\n");
        log.logWarning("[DEBUG] HeadlessRunner: No source folder configured, not serving");
        log.flush();
        return 2;
    }
    log.logInfo("[DEBUG] HeadlessRunner: Serving " + *sourceFolder);
    const int signal = _waitForStopSignal();
    log.logInfo("[DEBUG] HeadlessRunner: Stopping on signal " + std::to_string(signal));
    log.flush();
    return 0;
}

int HeadlessRunner::_waitForStopSignal() {
    const sigset_t set = stopSignals();
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    return signal;
}

}  // namespace quorvel
