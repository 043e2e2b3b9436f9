/*
 * Reads the source folder, starts the server, blocks in the wait function until it returns a
 * signal number, then stops the server and turns the outcome into an exit code. What start and
 * stop throw becomes a message on standard error and a code, so it does not leave run. Each return
 * is preceded by a flush of the log.
 */
#include "src/app/headless_runner.hpp"

#include <cstdio>

#include "src/app/exit_codes.hpp"
#include "src/core/errors/error_text.hpp"

namespace quorvel {

int HeadlessRunner::run(const std::function<int()>& waitForStop) {
    const auto sourceFolder = _sourceFolderRepository.getSourceFolderPath();
    if (!sourceFolder || sourceFolder->empty()) {
        std::fprintf(
            stderr,
            "No source folder: pass --source-folder DIR, or choose one in the application's window.\n");
        _log.logWarning("[DEBUG] HeadlessRunner: No source folder configured, not serving");
        _log.flush();
        return 2;
    }
    _log.logInfo("[DEBUG] HeadlessRunner: Serving " + *sourceFolder);
    try {
        _server.start();
    } catch (const SourceFolderInUseError& inUse) {
        // Caught ahead of the general handler, so a folder held by another process gives 3 rather
        // than 1.
        std::fprintf(stderr, "%s\n", inUse.what());
        _log.flush();
        return sourceFolderInUseExitCode;
    } catch (...) {
        // The server, or the folder's lock, has logged the failure with its error.
        std::fprintf(stderr, "Could not start the server on port %u: %s\n",
                     static_cast<unsigned>(_server.server().port()),
                     errorText(std::current_exception()).c_str());
        _log.flush();
        return 1;
    }
    std::fprintf(stderr, "Serving %s on port %u; SIGINT or SIGTERM (Ctrl+C) stops the server.\n",
                 sourceFolder->c_str(), static_cast<unsigned>(_server.server().port()));

    const int signal = waitForStop();
    _log.logInfo("[DEBUG] HeadlessRunner: Stopping on signal " + std::to_string(signal));
    int exitCode = 0;
    try {
        _server.stop();
    } catch (...) {
        std::fprintf(stderr, "The server did not stop cleanly: %s\n",
                     errorText(std::current_exception()).c_str());
        // Only the code changes here, without a return, so the flush below still runs after a
        // failed stop.
        exitCode = 1;
    }
    _log.flush();
    return exitCode;
}

}  // namespace quorvel
