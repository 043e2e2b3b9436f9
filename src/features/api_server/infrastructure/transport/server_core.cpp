/*
 * Runs the shared state of one server: the loops its connections are spread over, its timers, and
 * the lists of open sessions. The lists hold weak pointers, so a session lives as long as its own
 * work does and expired entries are swept out now and then. WebSockets are also counted, which
 * lets closeAllWebSockets report when the last has ended. dropEverything is the abrupt end: it
 * closes the sockets, cancels the timers and releases the work guards so that the loops can run
 * out.
 */
#include "src/features/api_server/infrastructure/transport/server_core.hpp"

#include <algorithm>

#include "src/features/api_server/infrastructure/transport/http_session.hpp"
#include "src/features/api_server/infrastructure/transport/websocket_session.hpp"

namespace quorvel {

HttpServer::Core::Core(ILogRepository& logRepository, HttpServerLimits limits)
    : log(logRepository), limits(limits) {
    // At least one loop exists even when the limit is 0; nextConnectionLoop divides by their
    // number.
    for (unsigned i = 0; i < std::max(limits.connectionThreads, 1u); ++i) {
        connectionLoops.push_back(std::make_unique<ConnectionLoop>());
    }
}

// The connection threads are joined first, since they may still post to the server thread's loop.
// This must not run on one of those threads: a thread cannot join itself.
HttpServer::Core::~Core() {
    for (const auto& loop : connectionLoops) {
        if (loop->thread.joinable()) {
            loop->ioc.stop();
            loop->thread.join();
        }
    }
    if (thread.joinable()) {
        ioc.stop();
        thread.join();
    }
}

void HttpServer::Core::post(std::function<void()> task) {
    net::post(ioc, std::move(task));
}

void HttpServer::Core::postAfter(std::chrono::milliseconds delay, std::function<void()> task) {
    // Timers are created on the server thread, where they are also cancelled when the server stops.
    net::post(ioc, [this, delay, task = std::move(task)]() mutable {
        auto timer = std::make_shared<net::steady_timer>(ioc, delay);
        // Timers and HTTP sessions share this counter; the addition that brings it to a multiple
        // of 64 does the sweep.
        if (++_additionsSincePrune % 64 == 0) {
            _prune(_timers);
        }
        _timers.push_back(timer);
        // The handler owns the timer, as _timers holds it only weakly. A cancelled timer arrives
        // here with an error and its task is dropped.
        timer->async_wait([timer, task = std::move(task)](const beast::error_code& ec) {
            if (!ec) {
                task();
            }
        });
    });
}

bool HttpServer::Core::runsInThisThread() const {
    return threadId.load() == std::this_thread::get_id();
}

ConnectionLoop& HttpServer::Core::nextConnectionLoop() {
    ConnectionLoop& loop = *connectionLoops[_nextConnectionLoop];
    // With three loops the connections go to 0, 1, 2, then 0 again.
    _nextConnectionLoop = (_nextConnectionLoop + 1) % connectionLoops.size();
    return loop;
}

void HttpServer::Core::addHttpSession(const std::shared_ptr<HttpSession>& session) {
    if (++_additionsSincePrune % 64 == 0) {
        _prune(_httpSessions);
        _prune(_webSockets);
    }
    _httpSessions.push_back(session);
}

void HttpServer::Core::addWebSocket(const std::shared_ptr<WebSocketSession>& session) {
    ++_openWebSockets;
    _webSockets.push_back(session);
}

void HttpServer::Core::webSocketFinished() {
    --_openWebSockets;
    if (_openWebSockets == 0 && _onAllWebSocketsClosed) {
        if (_webSocketCloseTimer) {
            _webSocketCloseTimer->cancel();
            _webSocketCloseTimer.reset();
        }
        // Emptied before the call, so that the callback runs once.
        std::exchange(_onAllWebSocketsClosed, nullptr)();
    }
}

void HttpServer::Core::closeAllWebSockets(std::function<void()> onAllClosed) {
    if (_openWebSockets == 0) {
        onAllClosed();
        return;
    }
    _onAllWebSocketsClosed = std::move(onAllClosed);
    // All at once: a close handshake waits for the device's answer.
    for (const auto& entry : _webSockets) {
        if (const auto session = entry.lock()) {
            session->closeGracefully();
        }
    }
    _webSocketCloseTimer = std::make_shared<net::steady_timer>(ioc, limits.webSocketCloseTimeout);
    // Closing the sockets makes the remaining sessions end; the callback then comes from
    // webSocketFinished, not from here.
    _webSocketCloseTimer->async_wait([this](const beast::error_code& ec) {
        if (ec) {
            return;
        }
        for (const auto& entry : _webSockets) {
            if (const auto session = entry.lock()) {
                session->closeSocket();
            }
        }
    });
}

void HttpServer::Core::dropEverything() {
    beast::error_code ignored;
    acceptor.close(ignored);
    for (const auto& entry : _httpSessions) {
        if (const auto session = entry.lock()) {
            // An HTTP socket belongs to its loop's thread, so the close is posted there, and the
            // captured pointer keeps the session alive until then. WebSockets live on the server
            // thread and are closed directly.
            session->loop().post([session] { session->closeSocket(); });
        }
    }
    for (const auto& entry : _webSockets) {
        if (const auto session = entry.lock()) {
            session->closeSocket();
        }
    }
    for (const auto& entry : _timers) {
        if (const auto timer = entry.lock()) {
            timer->cancel();
        }
    }
    if (_webSocketCloseTimer) {
        _webSocketCloseTimer->cancel();
    }
    for (const auto& loop : connectionLoops) {
        loop->post([loop = loop.get()] { loop->workGuard.reset(); });  // after the sockets are closed
    }
    workGuard.reset();
}

void HttpServer::Core::logEscapedError(std::string_view what, const std::exception_ptr& error) {
    // A coroutine that ended normally reports a null pointer.
    if (error) {
        log.logException("[DEBUG] HttpServer: " + std::string(what) + " failed", error);
    }
}

}  // namespace quorvel
