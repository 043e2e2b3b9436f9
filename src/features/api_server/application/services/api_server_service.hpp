#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "src/core/async/observable.hpp"
#include "src/core/async/work_pool.hpp"
#include "src/core/platform/ihost_info.hpp"
#include "src/core/services/version_service.hpp"
#include "src/features/api_server/infrastructure/http/http_pipeline.hpp"
#include "src/features/api_server/infrastructure/http/http_request.hpp"
#include "src/features/api_server/infrastructure/http/http_response.hpp"
#include "src/features/api_server/infrastructure/http/router.hpp"
#include "src/features/api_server/infrastructure/http/server_loop.hpp"
#include "src/features/api_server/infrastructure/http/websocket_channel.hpp"
#include "src/features/api_server/domain/entities/api_error_code.hpp"
#include "src/features/api_server/domain/entities/websocket_event_entity.hpp"
#include "src/features/api_server/domain/repositories/imedia_repository.hpp"
#include "src/features/api_server/domain/repositories/ipatient_repository.hpp"
#include "src/features/api_server/domain/repositories/iuser_stats_repository.hpp"
#include "src/features/log/domain/repositories/ilog_repository.hpp"

namespace quorvel {

class HttpServer;
struct MediaErrorRule;
struct PhotoFileKind;

// The local HTTP and WebSocket server through which the practice's devices reach the patient and photo
// store. It owns the bound server, the route table of the current run, the open WebSocket connections of
// each user and the running-state stream; it owns none of the stores it calls.
//
// Threads: start() and stop() block their caller (never call them from the server thread). Requests,
// WebSockets and broadcast timers run on the server thread; handlers of store routes run on the work pool.
class ApiServerService {
  public:
    static constexpr std::uint16_t defaultPort = 32768;
    static constexpr const char* anyIpv4Address = "0.0.0.0";

    // port 0 binds an ephemeral port (tests); bindAddress "127.0.0.1" keeps a test server off the network.
    // hostInfo tells the statistics route about the computer; none takes the system's (PosixHostInfo).
    ApiServerService(ILogRepository& logRepository, IPatientRepository& patientRepository,
                     IMediaRepository& mediaRepository, IUserStatsRepository& userStatsRepository,
                     VersionService& versionService, WorkPool& workPool, std::uint16_t port = defaultPort,
                     std::string bindAddress = anyIpv4Address,
                     std::shared_ptr<const IHostInfo> hostInfo = nullptr);
    // Stops a running server.
    ~ApiServerService();

    ApiServerService(const ApiServerService&) = delete;
    ApiServerService& operator=(const ApiServerService&) = delete;

    // Binds and starts serving with a fresh route table. While running: logs a warning and returns.
    // Throws the binding failure (port taken) after logging it; the service then stays stopped.
    void start();

    // Closes every WebSocket, drops every open HTTP connection and announces false, also when closing
    // failed (the failure is then thrown after being logged). While stopped: logs a warning and returns.
    void stop();

    [[nodiscard]] bool isRunning() const;

    // The bound port while running (the ephemeral one when 0 was asked), the configured port otherwise.
    [[nodiscard]] std::uint16_t port() const;

    // The listener first receives the current running state, then every change, on the executor, until
    // the subscription ends.
    [[nodiscard]] Subscription statusStreamWithInitial(Executor executor, Observable<bool>::Listener listener);

    // The computer's fully qualified name as the system reports it; none when reading it fails in any way.
    [[nodiscard]] std::optional<std::string> getDeviceModel() const;

  private:
    friend class ApiServerServiceTestAccess;  // tests reach the private handlers and helpers

    // The running server's loop, or null.
    [[nodiscard]] std::shared_ptr<IServerLoop> _currentLoop() const;

    // ---- Pipeline and routes (api_server_service.cpp)
    void _setupRoutes();
    HttpMiddleware _corsMiddleware();
    HttpMiddleware _errorHandlingMiddleware();
    HttpHandler _routerHandler(std::shared_ptr<const Router> router);

    // Adapts a handler taking (request, parameter values...) to the route table; the pattern's parameter
    // count must match the handler's.
    template <typename... Params>
    void _addRoute(std::string_view method, std::string_view pattern, RunOn runOn,
                   HttpResponse (ApiServerService::*handler)(const HttpRequest&, Params...),
                   RouteBodySink bodySink = {});
    // The sink of the upload routes: the multipart form read as it arrives, its file staged by the store.
    RouteBodySink _uploadBody();

    // ---- Shared helpers for the handlers
    // The JSON text {"error":{"code":CODE,"message":MESSAGE,"details":null}}.
    static std::string _errorResponse(ApiErrorCode code, const std::string& message);
    // 404, USER_NOT_FOUND, "User folder not found: " + userId.
    static HttpResponse _userNotFoundResponse(const std::string& userId);
    // The "deviceId" query parameter (decoded twice), or none when absent or empty. Throws
    // InvalidArgumentError when its encoding is malformed.
    static std::optional<std::string> _extractDeviceId(const HttpRequest& request);

    // ---- Status (route 1) and WebSocket channel (route 2) (api_server_service_websocket.cpp)
    HttpResponse _handleStatus(const HttpRequest& request);
    HttpResponse _handleWebSocket(const HttpRequest& request);

    // Schedules the sending of an event to every WebSocket of the user, at 0, 300 and 1200 ms, with one
    // eventId (a new one when the event has none). Returns at once; callable from any thread. Nothing is
    // built when the user has no connection.
    void _broadcastEvent(const WebSocketEventEntity& event, const std::string& userId);
    // Server thread only.
    void _broadcastEventOnServerThread(const WebSocketEventEntity& event, const std::string& userId);
    void _broadcastMessageToUserConnections(const std::shared_ptr<const std::string>& messageText,
                                            const std::string& userId);
    void _onWebSocketMessage(const std::shared_ptr<IWebSocketChannel>& channel, std::string_view data,
                             bool isText);
    void _removeConnection(const std::shared_ptr<IWebSocketChannel>& channel, const std::string& userId);

    // ---- User and patient routes (api_server_service_patients.cpp)
    // Which store failures a handler answers with 404 rather than its failure message: none; "User folder
    // not found" (USER_NOT_FOUND); or any "not found" (USER_NOT_FOUND when about the user folder, else
    // PATIENT_NOT_FOUND).
    enum class PatientRouteCheck { none, userNotFound, notFound };
    // Percent-decodes the user id and runs work with it. Any failure is logged with logMessage and answered
    // by the check, else with 500 INTERNAL_ERROR and failureMessage.
    HttpResponse _runPatientRoute(const std::string& rawUserId, const std::string& patientId,
                                  PatientRouteCheck check, const std::string& logMessage,
                                  const char* failureMessage,
                                  const std::function<HttpResponse(const std::string& userId)>& work);
    HttpResponse _handleGetPatientStats(const HttpRequest& request, const std::string& userId);
    HttpResponse _handleInitUser(const HttpRequest& request, const std::string& userId);
    HttpResponse _handleGetAllPatients(const HttpRequest& request, const std::string& userId);
    HttpResponse _handleGetPatient(const HttpRequest& request, const std::string& userId,
                                   const std::string& patientId);
    HttpResponse _handleCreatePatient(const HttpRequest& request, const std::string& userId);
    HttpResponse _handleUpdatePatient(const HttpRequest& request, const std::string& userId,
                                      const std::string& patientId);
    HttpResponse _handleDeletePatient(const HttpRequest& request, const std::string& userId,
                                      const std::string& patientId);
    HttpResponse _handlePatientOpened(const HttpRequest& request, const std::string& userId,
                                      const std::string& patientId);
    HttpResponse _handlePatientClosed(const HttpRequest& request, const std::string& userId);

    // ---- Media routes (api_server_service_media.cpp)
    HttpResponse _handleGetMedia(const HttpRequest& request, const std::string& userId,
                                 const std::string& patientId);
    HttpResponse _handleUploadMedia(const HttpRequest& request, const std::string& userId,
                                    const std::string& patientId);
    HttpResponse _handleUploadEditedMedia(const HttpRequest& request, const std::string& userId,
                                          const std::string& patientId, const std::string& mediaId);
    HttpResponse _handleDeleteMedia(const HttpRequest& request, const std::string& userId,
                                    const std::string& patientId, const std::string& mediaId);
    HttpResponse _handleGetThumbnail(const HttpRequest& request, const std::string& userId,
                                     const std::string& patientId, const std::string& mediaId);
    HttpResponse _handleGetPreview(const HttpRequest& request, const std::string& userId,
                                   const std::string& patientId, const std::string& mediaId);
    HttpResponse _handleGetRaw(const HttpRequest& request, const std::string& userId,
                               const std::string& patientId, const std::string& mediaId);
    // Announces a photo just stored (uploaded or edited) to the user's devices and answers it.
    HttpResponse _answerStoredMedia(std::string eventType, const std::string& userId,
                                    const std::string& patientId, const MediaEntity& media,
                                    const std::optional<std::string>& deviceId);
    // Answers with one of a photo's stored files, 404 when it is missing.
    HttpResponse _servePhotoFile(const PhotoFileKind& kind, const std::string& userId,
                                 const std::string& patientId, const std::string& mediaId);
    // Logs a media handler's failure, then answers it by the first of the rule's checks that holds
    // (userId decoded, patientId as received), else 500 with the rule's failure message.
    HttpResponse _mediaErrorResponse(const MediaErrorRule& rule, const std::exception_ptr& error,
                                     const std::string& userId, const std::string& patientId);

    // ---- Collaborators
    ILogRepository& _logRepository;
    IPatientRepository& _patientRepository;
    IMediaRepository& _mediaRepository;
    IUserStatsRepository& _userStatsRepository;
    VersionService& _versionService;
    WorkPool& _workPool;
    const std::shared_ptr<const IHostInfo> _hostInfo;
    const std::uint16_t _configuredPort;
    const std::string _bindAddress;

    // ---- State
    // Handlers of one run that are on the work pool. Once the run has stopped, a handler still queued is
    // not run, and stop() waits (a while) for those running: nothing runs against a service that is gone.
    class HandlerTasks;
    std::shared_ptr<HandlerTasks> _handlerTasks;
    std::mutex _lifecycleMutex;  // one start() or stop() at a time
    mutable std::mutex _serverMutex;
    std::unique_ptr<HttpServer> _server;  // present exactly while running
    std::shared_ptr<IServerLoop> _loop;   // the running server's loop, for broadcasts from any thread
    std::shared_ptr<Router> _router;      // the route table of the current run (filled by _setupRoutes)
    // Open WebSockets per user, in the order they connected. Server thread only.
    std::map<std::string, std::vector<std::shared_ptr<IWebSocketChannel>>> _userConnections;
    Observable<bool> _status{false};
};

template <typename... Params>
void ApiServerService::_addRoute(std::string_view method, std::string_view pattern, RunOn runOn,
                                 HttpResponse (ApiServerService::*handler)(const HttpRequest&, Params...),
                                 RouteBodySink bodySink) {
    _router->add(
        method, pattern, runOn,
        [this, handler](const HttpRequest& request, const RouteParams& params) -> HttpResponse {
            return [&]<std::size_t... I>(std::index_sequence<I...>) {
                return (this->*handler)(request, params[I]...);
            }
            (std::index_sequence_for<Params...>{});
        },
        std::move(bodySink));
    std::size_t parameterCount = 0;
    for (const auto& segment : _router->routes().back().segments) {
        parameterCount += segment.isParameter ? 1 : 0;
    }
    if (parameterCount != sizeof...(Params)) {
        throw std::logic_error("Route " + std::string(pattern) + " does not match its handler's parameters");
    }
}

}  // namespace quorvel
