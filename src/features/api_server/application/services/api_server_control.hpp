#pragma once

#include <mutex>

#include "src/core/services/source_folder_lock_service.hpp"
#include "src/features/api_server/application/services/api_server_service.hpp"

namespace quorvel {

// Starts and stops the API server for the window's card, the automatic start and the headless run: the
// server serves the source folder only while this process holds its lock.
//
// Thread-safe; start() and stop() block their caller, as the server's do.
class ApiServerControl {
  public:
    ApiServerControl(ApiServerService& server, SourceFolderLockService& folderLock)
        : _server(server), _folderLock(folderLock) {}

    // Takes a lease on the source folder, then starts the server; the lease is kept while it runs. A
    // refusal of the lease (SourceFolderInUseError: another process serves or maintains the folder;
    // InvalidStateError: the folder is missing) is thrown and nothing starts; when the server fails to
    // start, the lease goes and the failure is thrown. While running: the server's warning, nothing else.
    void start();

    // Stops the server, then lets the lease go (also when stopping failed, whose failure is thrown).
    void stop();

    [[nodiscard]] ApiServerService& server() noexcept { return _server; }

  private:
    ApiServerService& _server;
    SourceFolderLockService& _folderLock;
    std::mutex _mutex;
    SourceFolderLockService::Lease _lease;  // while the server runs
};

}  // namespace quorvel
