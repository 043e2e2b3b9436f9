#pragma once

// Internal to the transport: the only headers of the project that include Boost.Asio and Boost.Beast are
// this one and websocket_session.hpp, included only by the transport's own .cpp files.

#include <atomic>
#include <cstddef>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <thread>
#include <utility>  // Boost 1.74's co_spawn.hpp misses it
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "src/features/api_server/infrastructure/transport/http_server.hpp"

namespace quorvel {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

class HttpSession;
class WebSocketSession;

// A thread with its own loop, serving some of the HTTP connections.
struct ConnectionLoop {
    net::io_context ioc{1};
    net::executor_work_guard<net::io_context::executor_type> workGuard{ioc.get_executor()};
    std::atomic<std::thread::id> threadId;
    std::thread thread;
    std::promise<void> threadEnded;

    void post(std::function<void()> task) { net::post(ioc, std::move(task)); }
    [[nodiscard]] bool runsInThisThread() const { return threadId.load() == std::this_thread::get_id(); }
};

// Everything of one run of the server. Members used by handlers are declared before the io_context, so
// that they are still alive while the io_context destroys the handlers it still holds.
class HttpServer::Core final : public IServerLoop, public std::enable_shared_from_this<HttpServer::Core> {
  public:
    Core(ILogRepository& logRepository, HttpServerLimits limits);
    ~Core() override;

    void post(std::function<void()> task) override;
    void postAfter(std::chrono::milliseconds delay, std::function<void()> task) override;
    [[nodiscard]] bool runsInThisThread() const override;

    // The loop for the next connection, in turn. Server thread only from here on.
    ConnectionLoop& nextConnectionLoop();
    void addHttpSession(const std::shared_ptr<HttpSession>& session);
    void addWebSocket(const std::shared_ptr<WebSocketSession>& session);
    void webSocketFinished();
    void closeAllWebSockets(std::function<void()> onAllClosed);
    void dropEverything();

    // Logs a failure that escaped a coroutine of the transport.
    void logEscapedError(std::string_view what, const std::exception_ptr& error);

    ILogRepository& log;
    const HttpServerLimits limits;
    HttpHandler handler;
    BodyPlanner planBody;

  private:
    template <typename T>
    static void _prune(std::list<std::weak_ptr<T>>& list) {
        list.remove_if([](const std::weak_ptr<T>& entry) { return entry.expired(); });
    }

    std::list<std::weak_ptr<HttpSession>> _httpSessions;
    std::list<std::weak_ptr<WebSocketSession>> _webSockets;
    std::list<std::weak_ptr<net::steady_timer>> _timers;
    std::size_t _additionsSincePrune{0};
    std::size_t _openWebSockets{0};
    std::size_t _nextConnectionLoop{0};
    std::function<void()> _onAllWebSocketsClosed;
    std::shared_ptr<net::steady_timer> _webSocketCloseTimer;

  public:
    std::atomic<std::thread::id> threadId;
    net::io_context ioc{1};
    net::executor_work_guard<net::io_context::executor_type> workGuard{ioc.get_executor()};
    tcp::acceptor acceptor{ioc};
    std::thread thread;
    std::promise<void> threadEnded;
    // Destroyed before the server thread's loop: a connection may still post to it while it ends.
    std::vector<std::unique_ptr<ConnectionLoop>> connectionLoops;
};

}  // namespace quorvel
