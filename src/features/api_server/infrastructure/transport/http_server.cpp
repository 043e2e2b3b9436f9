#include "src/features/api_server/infrastructure/transport/http_server.hpp"

#include <algorithm>
#include <thread>

#include "src/core/platform/transport_socket.hpp"
#include "src/features/api_server/infrastructure/transport/connection_acceptor.hpp"
#include "src/features/api_server/infrastructure/transport/server_core.hpp"

namespace quorvel {

unsigned HttpServerLimits::defaultConnectionThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

HttpServer::HttpServer(ILogRepository& logRepository, HttpServerLimits limits)
    : _core(std::make_shared<Core>(logRepository, limits)) {}

HttpServer::~HttpServer() {
    stop();
}

std::shared_ptr<IServerLoop> HttpServer::loop() const {
    return _core;
}

void HttpServer::start(const std::string& address, std::uint16_t port, HttpHandler handler,
                       BodyPlanner planBody) {
    // Answers are written from the connection threads and from the threads that complete requests; sendfile
    // has no MSG_NOSIGNAL: writing to a connection the device has closed must fail with EPIPE, not raise
    // SIGPIPE and end the process.
    ignoreBrokenConnectionSignals();
    const tcp::endpoint endpoint(net::ip::make_address(address), port);
    auto& acceptor = _core->acceptor;
    acceptor.open(endpoint.protocol());
    claimListeningPort(acceptor.native_handle());
    acceptor.bind(endpoint);
    acceptor.listen(net::socket_base::max_listen_connections);
    _port = acceptor.local_endpoint().port();

    _core->handler = std::move(handler);
    _core->planBody = std::move(planBody);
    Core& core = *_core;
    net::co_spawn(core.ioc, acceptConnections(core), [&core](const std::exception_ptr& error) {
        core.logEscapedError("Accepting connections", error);
    });
    // A loop runs until nothing is left for it; a task that throws is logged and the loop goes on.
    auto runLoop = [&core](net::io_context& ioc, std::promise<void>& ended) {
        for (;;) {
            try {
                ioc.run();
                break;
            } catch (...) {
                core.logEscapedError("A server task", std::current_exception());
            }
        }
        ended.set_value();
    };
    for (std::size_t i = 0; i < core.connectionLoops.size(); ++i) {
        ConnectionLoop& loop = *core.connectionLoops[i];
        loop.thread = std::thread([&loop, runLoop, i] {
            loop.threadId = std::this_thread::get_id();
            nameThisThread("quorvel-conn-" + std::to_string(i));
            runLoop(loop.ioc, loop.threadEnded);
        });
    }
    core.thread = std::thread([&core, runLoop] {
        core.threadId = std::this_thread::get_id();
        nameThisThread("quorvel-http");
        runLoop(core.ioc, core.threadEnded);
    });
    _running = true;
}

std::uint16_t HttpServer::port() const {
    return _port;
}

void HttpServer::runOnServerThread(const std::function<void()>& task) {
    if (!_running) {
        task();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    _core->post([&task, done] {
        try {
            task();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    future.get();
}

void HttpServer::closeWebSockets() {
    if (!_running) {
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    Core& core = *_core;
    core.post([&core, done] { core.closeAllWebSockets([done] { done->set_value(); }); });
    // The server thread forces the close after the timeout; the margin only guards against a stuck loop.
    future.wait_for(core.limits.webSocketCloseTimeout + std::chrono::seconds(2));
}

void HttpServer::stop() {
    if (!_running) {
        return;
    }
    _running = false;
    Core& core = *_core;
    auto ended = core.threadEnded.get_future();
    core.post([&core] { core.dropEverything(); });
    // Closed connections end at once; a handler still busy on the work pool holds its connection's task
    // until it returns. Past this bound a loop is stopped and what it still holds is destroyed with it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    auto endOrStop = [deadline](std::future<void> loopEnded, net::io_context& ioc, std::thread& thread) {
        if (loopEnded.wait_until(deadline) != std::future_status::ready) {
            ioc.stop();
        }
        thread.join();
    };
    for (const auto& loop : core.connectionLoops) {
        endOrStop(loop->threadEnded.get_future(), loop->ioc, loop->thread);
    }
    endOrStop(std::move(ended), core.ioc, core.thread);
    core.handler = nullptr;  // it may hold the loop: let the core go once the last task has let it go
    core.planBody = nullptr;
}

}  // namespace quorvel
