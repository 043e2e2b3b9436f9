#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/core/async/observable.hpp"
#include "src/core/async/task_group.hpp"
#include "src/core/async/work_pool.hpp"
#include "src/core/log/ilog_repository.hpp"
#include "src/core/platform/ihost_info.hpp"
#include "src/core/services/version_service.hpp"
#include "src/features/api_server/application/routes/media_routes.hpp"
#include "src/features/api_server/application/routes/patient_routes.hpp"
#include "src/features/api_server/application/websocket/websocket_hub.hpp"
#include "src/features/api_server/domain/repositories/imedia_repository.hpp"
#include "src/features/api_server/domain/repositories/ipatient_repository.hpp"
#include "src/features/api_server/domain/repositories/iuser_stats_repository.hpp"
#include "src/features/api_server/infrastructure/http/http_pipeline.hpp"
#include "src/features/api_server/infrastructure/http/router.hpp"

namespace quorvel {

class HttpServer;

// The local HTTP and WebSocket server through which the practice's devices reach the patient and photo
// store: its lifecycle, the request pipeline (the CORS pre-flight answer, the guard against foreign web
// pages, the error layer, the router) and the route table. The routes themselves live in their groups
// (PatientRoutes, MediaRoutes) and the WebSocket channel in the WebSocketHub; the stores they call are not
// owned here.
//
// Threads: start() and stop() block their caller (never call them from the server's threads). Requests
// are read on the transport's connection threads, WebSockets and broadcast timers run on the server
// thread; handlers of store routes run on the work pool.
class ApiServerService {
  public:
    static constexpr std::uint16_t defaultPort = 32768;
    static constexpr const char* anyIpv4Address = "0.0.0.0";

    // How long stop() waits for the handlers still running (a store call on a slow network share, an image
    // being made) before it goes on; the service's destruction waits for them whatever it takes.
    static constexpr std::chrono::milliseconds defaultHandlerStopWait{std::chrono::seconds(10)};

    // port 0 binds an ephemeral port (tests); bindAddress "127.0.0.1" keeps a test server off the network.
    // hostInfo tells the statistics route about the computer; none takes the system's (makeSystemHostInfo).
    ApiServerService(ILogRepository& logRepository, IPatientRepository& patientRepository,
                     IMediaRepository& mediaRepository, IUserStatsRepository& userStatsRepository,
                     VersionService& versionService, WorkPool& workPool, std::uint16_t port = defaultPort,
                     std::string bindAddress = anyIpv4Address,
                     std::shared_ptr<const IHostInfo> hostInfo = nullptr,
                     std::chrono::milliseconds handlerStopWait = defaultHandlerStopWait);
    // Stops a running server, and waits for the handlers still running, of every run.
    ~ApiServerService();

    ApiServerService(const ApiServerService&) = delete;
    ApiServerService& operator=(const ApiServerService&) = delete;

    // Binds and starts serving with a fresh route table. While running: logs a warning and returns.
    // Throws the binding failure (port taken) after logging it; the service then stays stopped.
    void start();

    // Closes every WebSocket, drops every open HTTP connection, waits a while for the handlers still
    // running (those still queued will not run) and announces false, also when closing failed (the failure
    // is then thrown after being logged). While stopped: logs a warning and returns.
    void stop();

    [[nodiscard]] bool isRunning() const;

    // The bound port while running (the ephemeral one when 0 was asked), the configured port otherwise.
    [[nodiscard]] std::uint16_t port() const;

    // The listener first receives the current running state, then every change, on the executor, until
    // the subscription ends.
    [[nodiscard]] Subscription statusStreamWithInitial(Executor executor, Observable<bool>::Listener listener);

    // The computer's fully qualified name as the system reports it; none when reading it fails in any way.
    [[nodiscard]] std::optional<std::string> getDeviceModel() const;

    // The WebSocket channel, through which the devices of a user are told of every change.
    [[nodiscard]] WebSocketHub& webSocketHub() noexcept { return _webSocketHub; }

  private:
    // ---- Pipeline and route table
    void _setupRoutes();
    HttpMiddleware _corsMiddleware();
    // Refuses what web pages of other sites could send (see refusalOfForeignRequest), for this computer's
    // names.
    HttpMiddleware _foreignRequestMiddleware();
    [[nodiscard]] std::vector<std::string> _localNames() const;
    HttpMiddleware _errorHandlingMiddleware();
    // The handlers of store routes run on the work pool as members of the run's group.
    HttpHandler _routerHandler(std::shared_ptr<const Router> router, std::shared_ptr<TaskGroup> handlers);

    // Adds a route whose handler is a member of one of the groups; the pattern's parameter count must
    // match the handler's.
    template <typename Group, typename... Params>
    void _addRoute(std::string_view method, std::string_view pattern, RunOn runOn, Group& group,
                   HttpResponse (Group::*handler)(const HttpRequest&, Params...), RouteBodySink bodySink = {},
                   std::optional<HttpResponse> (Group::*fromMemory)(const HttpRequest&, Params...) = nullptr);

    // Route 1: GET /api/status.
    HttpResponse _handleStatus(const HttpRequest& request);

    // ---- Collaborators and route groups
    ILogRepository& _logRepository;
    WorkPool& _workPool;
    const std::shared_ptr<const IHostInfo> _hostInfo;
    const std::chrono::milliseconds _handlerStopWait;
    const std::uint16_t _configuredPort;
    const std::string _bindAddress;
    WebSocketHub _webSocketHub;
    PatientRoutes _patientRoutes;
    MediaRoutes _mediaRoutes;

    // ---- State
    std::mutex _lifecycleMutex;  // one start() or stop() at a time
    mutable std::mutex _serverMutex;
    std::unique_ptr<HttpServer> _server;  // present exactly while running
    std::shared_ptr<Router> _router;      // the route table of the current run (filled by _setupRoutes)
    Observable<bool> _status{false};
    // Handlers on the work pool: those of the current run, and of earlier runs those that outlasted
    // stop()'s wait (or a failed start). Once a run has stopped, a handler of it still queued is not run;
    // stop() waits (a while) for those running, and the destructor for all of them: nothing runs against a
    // service that is gone.
    std::shared_ptr<TaskGroup> _handlers;  // present exactly while running
    std::vector<std::shared_ptr<TaskGroup>> _unfinishedHandlers;
};

template <typename Group, typename... Params>
void ApiServerService::_addRoute(std::string_view method, std::string_view pattern, RunOn runOn, Group& group,
                                 HttpResponse (Group::*handler)(const HttpRequest&, Params...),
                                 RouteBodySink bodySink,
                                 std::optional<HttpResponse> (Group::*fromMemory)(const HttpRequest&, Params...)) {
    // The member function called with the route's parameters.
    auto bind = [&group](auto member) {
        return [&group, member](const HttpRequest& request, const RouteParams& params) {
            return [&]<std::size_t... I>(std::index_sequence<I...>) {
                return (group.*member)(request, params[I]...);
            }
            (std::index_sequence_for<Params...>{});
        };
    };
    _router->add(method, pattern, runOn, bind(handler), std::move(bodySink),
                 fromMemory ? RouteMemoryHandler(bind(fromMemory)) : RouteMemoryHandler());
    std::size_t parameterCount = 0;
    for (const auto& segment : _router->routes().back().segments) {
        parameterCount += segment.isParameter ? 1 : 0;
    }
    if (parameterCount != sizeof...(Params)) {
        throw std::logic_error("Route " + std::string(pattern) + " does not match its handler's parameters");
    }
}

}  // namespace quorvel
