#pragma once

#include <chrono>
#include <thread>

#include "src/core/log/ilog_repository.hpp"
#include "src/core/services/auto_start_web_service_state_service.hpp"
#include "src/features/api_server/application/services/api_server_control.hpp"
#include "src/features/settings/domain/repositories/isource_folder_repository.hpp"

namespace quorvel {

// The wait between the end of the startup and the automatic start of the API server.
inline constexpr std::chrono::milliseconds autoStartDelay = std::chrono::seconds(15);

// The automatic start of the API server, at every launch where a source folder is set: the flag goes
// true, the server starts after the delay, and the flag returns to false whatever happened. Without a
// source folder (none, or the empty text) nothing happens and nothing is logged. Failures are logged, never
// thrown: among them a folder that another process serves or maintains, or that does not exist (the
// server starts only under the folder's lock).
//
// Runs on its own thread and returns at once; the returned thread is the task. Destroying it (at exit)
// cancels a wait still running (the server is then not started) and waits for the task to end.
[[nodiscard]] std::jthread setupAutoStartWebService(ILogRepository& logRepository,
                                                    AutoStartWebServiceStateService& autoStartState,
                                                    ISourceFolderRepository& sourceFolderRepository,
                                                    ApiServerControl& apiServerControl,
                                                    std::chrono::milliseconds delay = autoStartDelay);

}  // namespace quorvel
