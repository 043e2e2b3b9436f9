#include "src/features/api_server/application/services/api_server_control.hpp"

namespace quorvel {

void ApiServerControl::start() {
    std::lock_guard lock(_mutex);
    if (_server.isRunning()) {
        _server.start();  // warns that it runs already
        return;
    }
    auto lease = _folderLock.acquire();
    _server.start();
    _lease = std::move(lease);
}

void ApiServerControl::stop() {
    std::lock_guard lock(_mutex);
    const auto lease = std::move(_lease);  // goes once the server has stopped, whatever happened
    _server.stop();
}

}  // namespace quorvel
