#pragma once

#include <functional>

#include "src/core/log/ilog_repository.hpp"
#include "src/core/platform/stop_signals.hpp"
#include "src/features/api_server/application/services/api_server_control.hpp"
#include "src/features/settings/domain/repositories/isource_folder_repository.hpp"

namespace quorvel {

// Serves without a window: starts the API server at once (no delay), under the source folder's lock, serves
// until SIGINT or SIGTERM, then stops the server and writes pending log lines. The caller must block the two
// signals (blockStopSignals, core/platform/stop_signals.hpp) before any thread is created, so that they reach
// the waiting thread only.
class HeadlessRunner {
  public:
    HeadlessRunner(ILogRepository& logRepository, ISourceFolderRepository& sourceFolderRepository,
                   ApiServerControl& apiServerControl)
        : _log(logRepository), _sourceFolderRepository(sourceFolderRepository), _server(apiServerControl) {}

    // The process exit code: 0 after a clean stop, 2 when no source folder is known, 3 when another process
    // serves or maintains the source folder (it is named), 1 when the server cannot start or stop.
    // waitForStop blocks while the server serves (tests pass their own).
    int run(const std::function<int()>& waitForStop = waitForStopSignal);

  private:
    ILogRepository& _log;
    ISourceFolderRepository& _sourceFolderRepository;
    ApiServerControl& _server;
};

}  // namespace quorvel
