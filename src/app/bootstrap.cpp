/*
 * Starts the API server on a background thread once a delay has passed, provided a source folder
 * is set. The thread raises the auto-start flag, waits in a way that a stop request can cut short,
 * starts the server and lowers the flag again. Failures go to the log at two levels, so that none
 * leaves the thread.
 */
#include "src/app/bootstrap.hpp"

#include <condition_variable>
#include <mutex>

namespace quorvel {
namespace {

// Waits for the delay; false when a stop was requested first.
bool waitUnlessStopped(std::stop_token stopToken, std::chrono::milliseconds delay) {
    // Local, as nobody else notifies: the predicate is constantly false, so the wait ends only by
    // the delay or the stop request.
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    wakeUp.wait_for(lock, stopToken, delay, [] { return false; });
    // Asked again after the wait, so a stop that arrives just as the delay runs out still counts.
    return !stopToken.stop_requested();
}

void runAutoStart(std::stop_token stopToken, ILogRepository& log,
                  AutoStartWebServiceStateService& autoStartState,
                  ISourceFolderRepository& sourceFolderRepository, ApiServerControl& apiServerControl,
                  std::chrono::milliseconds delay) {
    try {
        const auto sourceFolder = sourceFolderRepository.getSourceFolderPath();
        if (sourceFolder && !sourceFolder->empty()) {
            autoStartState.setAutoStarting(true);
            if (waitUnlessStopped(stopToken, delay)) {
                apiServerControl.start();
                log.logInfo("Webservice démarré automatiquement avec succès");
            }
        }
    } catch (...) {
        try {
            log.logException("Erreur lors du démarrage automatique du webservice", std::current_exception());
        } catch (...) {
            // The rethrow skips the reset at the end of the function, so the flag is lowered here
            // first.
            autoStartState.setAutoStarting(false);
            throw;
        }
    }
    autoStartState.setAutoStarting(false);
}

}  // namespace

std::jthread setupAutoStartWebService(ILogRepository& logRepository,
                                      AutoStartWebServiceStateService& autoStartState,
                                      ISourceFolderRepository& sourceFolderRepository,
                                      ApiServerControl& apiServerControl, std::chrono::milliseconds delay) {
    // The services are captured by reference, so they must outlive the returned thread. An
    // exception leaving this function would end the whole program.
    return std::jthread([&logRepository, &autoStartState, &sourceFolderRepository, &apiServerControl,
                         delay](std::stop_token stopToken) {
        try {
            runAutoStart(stopToken, logRepository, autoStartState, sourceFolderRepository, apiServerControl,
                         delay);
        } catch (...) {
            // Whatever escaped the automatic start itself (its own failure log failed): the caller's last
            // resort at the launch.
            try {
                logRepository.logException(
                    "Erreur lors du démarrage automatique du webservice (non bloquante)",
                    std::current_exception());
            } catch (...) {
            }
        }
    });
}

}  // namespace quorvel
