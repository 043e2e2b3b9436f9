#include "src/features/api_server/application/services/api_server_service.hpp"

#include <chrono>

#include "src/core/platform/system_platform.hpp"
#include "src/features/api_server/application/services/foreign_request_guard.hpp"
#include "src/features/api_server/domain/entities/error_entity.hpp"
#include "src/features/api_server/domain/entities/server_status_entity.hpp"
#include "src/features/api_server/infrastructure/transport/http_server.hpp"

namespace quorvel {
namespace {

bool isPreflight(const HttpRequest& request) {
    return request.method == "OPTIONS";
}

HttpResponse preflightResponse() {
    HttpResponse response = emptyResponse(200);
    response.headers = {{"Access-Control-Allow-Origin", "*"},
                        {"Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS"},
                        {"Access-Control-Allow-Headers", "Content-Type"}};
    return response;
}

HttpResponse routeNotFoundResponse() {
    return textResponse(404, "Route not found");
}

// What the pipeline makes of a request's body, told from its head alone: the answer of a layer that needs
// no body (the pre-flight answer, the guard's refusal, the router's not-found answer, in the pipeline's
// order), else the sink of an upload route, else nothing (the body is held).
BodyPlan planBody(const HttpRequest& head, const Router& router, const std::vector<std::string>& localNames) {
    if (isPreflight(head)) {
        return {preflightResponse(), nullptr};
    }
    if (auto refusal = refusalOfForeignRequest(head, localNames)) {
        return {std::move(refusal), nullptr};
    }
    const auto match = router.match(head.method, head.path);
    if (!match) {
        return {routeNotFoundResponse(), nullptr};
    }
    if (match->route->bodySink) {
        return {std::nullopt, match->route->bodySink(head, match->params)};
    }
    return {};
}

}  // namespace

ApiServerService::ApiServerService(ILogRepository& logRepository, IPatientRepository& patientRepository,
                                   IMediaRepository& mediaRepository,
                                   IUserStatsRepository& userStatsRepository, VersionService& versionService,
                                   WorkPool& workPool, std::uint16_t port, std::string bindAddress,
                                   std::shared_ptr<const IHostInfo> hostInfo,
                                   std::chrono::milliseconds handlerStopWait)
    : _logRepository(logRepository)
    , _workPool(workPool)
    , _hostInfo(hostInfo ? std::move(hostInfo) : makeSystemHostInfo())
    , _handlerStopWait(handlerStopWait)
    , _configuredPort(port)
    , _bindAddress(std::move(bindAddress))
    , _webSocketHub(logRepository)
    , _patientRoutes(logRepository, patientRepository, userStatsRepository, versionService, *_hostInfo,
                     _webSocketHub)
    , _mediaRoutes(logRepository, patientRepository, mediaRepository, workPool, _webSocketHub) {}

ApiServerService::~ApiServerService() {
    if (isRunning()) {
        try {
            stop();
        } catch (...) {
            // stop() has logged it; nothing more can be done while the service goes away.
        }
    }
    // A handler that outlasted stop()'s wait, of this run or of an earlier one, still uses this service: it
    // must end first.
    for (const auto& handlers : _unfinishedHandlers) {
        handlers->waitUntilNoneRuns();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Lifecycle

void ApiServerService::start() {
    std::lock_guard lifecycle(_lifecycleMutex);
    if (isRunning()) {
        _logRepository.logWarning("[DEBUG] ApiServerService: Server already running");
        return;
    }
    try {
        auto server = std::make_unique<HttpServer>(_logRepository);
        auto loop = server->loop();
        _router = std::make_shared<Router>();
        _setupRoutes();
        _handlers = std::make_shared<TaskGroup>();
        HttpHandler pipeline = _corsMiddleware()(
            _foreignRequestMiddleware()(_errorHandlingMiddleware()(_routerHandler(_router, _handlers))));
        BodyPlanner bodyPlanner = [router = _router, localNames = _localNames()](const HttpRequest& head) {
            return planBody(head, *router, localNames);
        };
        server->start(_bindAddress, _configuredPort, std::move(pipeline), std::move(bodyPlanner));
        const std::uint16_t boundPort = server->port();
        _webSocketHub.attach(std::move(loop));
        {
            std::lock_guard lock(_serverMutex);
            _server = std::move(server);
        }
        _logRepository.logInfo("[DEBUG] ApiServerService: Server started on port " +
                               std::to_string(boundPort));
        _status.set(true);
    } catch (...) {
        _logRepository.logException("[DEBUG] ApiServerService: Failed to start server",
                                    std::current_exception());
        _router.reset();
        if (_handlers) {  // a request may have come in before the failure
            _handlers->stop();
            _unfinishedHandlers.push_back(std::move(_handlers));
        }
        throw;
    }
}

void ApiServerService::stop() {
    if (std::lock_guard lock(_serverMutex); _server && _server->loop()->runsInThisThread()) {
        // It would wait for its own thread.
        throw std::logic_error("ApiServerService::stop() called from the server thread");
    }
    std::lock_guard lifecycle(_lifecycleMutex);
    if (!isRunning()) {
        _logRepository.logWarning("[DEBUG] ApiServerService: Server not running");
        return;
    }
    std::exception_ptr failure;
    try {
        // Every WebSocket at once; their disconnections are logged as they end.
        _server->closeWebSockets();
        _server->runOnServerThread([this] { _webSocketHub.detach(); });
        _server->stop();
        _handlers->stop();
        if (!_handlers->waitUntilNoneRuns(_handlerStopWait)) {
            _logRepository.logWarning("[DEBUG] ApiServerService: Requests still being handled after stopping");
        }
        _logRepository.logInfo("[DEBUG] ApiServerService: Server stopped");
    } catch (...) {
        failure = std::current_exception();
        _logRepository.logException("[DEBUG] ApiServerService: Failed to stop server", failure);
    }
    std::unique_ptr<HttpServer> stopped;
    {
        std::lock_guard lock(_serverMutex);
        stopped = std::move(_server);
    }
    if (failure) {
        try {
            stopped->stop();  // a no-op when it already ran
        } catch (...) {
        }
        _webSocketHub.detach();  // the server thread has ended: nothing else touches the registry now
    }
    // Whatever failed above: no handler of this run starts any more, and the destructor waits for those
    // that still run.
    _handlers->stop();
    _unfinishedHandlers.push_back(std::move(_handlers));
    std::erase_if(_unfinishedHandlers, [](const auto& handlers) {
        return handlers->waitUntilNoneRuns(std::chrono::milliseconds(0));
    });
    stopped.reset();
    _router.reset();
    _status.set(false);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

bool ApiServerService::isRunning() const {
    std::lock_guard lock(_serverMutex);
    return _server != nullptr;
}

std::uint16_t ApiServerService::port() const {
    std::lock_guard lock(_serverMutex);
    return _server ? _server->port() : _configuredPort;
}

std::optional<std::string> ApiServerService::getDeviceModel() const {
    return deviceModelOf(*_hostInfo);
}

Subscription ApiServerService::statusStreamWithInitial(Executor executor, Observable<bool>::Listener listener) {
    return _status.subscribe(std::move(executor), std::move(listener), Observable<bool>::Start::withCurrent);
}

// ---------------------------------------------------------------------------------------------------------
// Pipeline

HttpMiddleware ApiServerService::_corsMiddleware() {
    return [](HttpHandler inner) -> HttpHandler {
        return [inner = std::move(inner)](const std::shared_ptr<const HttpRequest>& request,
                                          HttpCompletion done) {
            if (!isPreflight(*request)) {
                inner(request, std::move(done));
                return;
            }
            done(HttpOutcome{preflightResponse(), nullptr});
        };
    };
}

std::vector<std::string> ApiServerService::_localNames() const {
    std::vector<std::string> names{_hostInfo->localHostName()};
    if (auto fullName = deviceModelOf(*_hostInfo)) {
        names.push_back(*std::move(fullName));
    }
    return names;
}

HttpMiddleware ApiServerService::_foreignRequestMiddleware() {
    return [localNames = _localNames()](HttpHandler inner) -> HttpHandler {
        return [localNames, inner = std::move(inner)](const std::shared_ptr<const HttpRequest>& request,
                                                      HttpCompletion done) {
            if (auto refusal = refusalOfForeignRequest(*request, localNames)) {
                done(HttpOutcome{*std::move(refusal), nullptr});
                return;
            }
            inner(request, std::move(done));
        };
    };
}

HttpMiddleware ApiServerService::_errorHandlingMiddleware() {
    return [this](HttpHandler inner) -> HttpHandler {
        return [this, inner = std::move(inner)](const std::shared_ptr<const HttpRequest>& request,
                                                HttpCompletion done) {
            auto answerFailure = [this](HttpCompletion& completion, const std::exception_ptr& error) {
                _logRepository.logException("[DEBUG] ApiServerService: Unhandled error", error);
                completion(HttpOutcome{
                    jsonErrorResponse(500, ApiErrorCode::internalError, "Internal server error"), nullptr});
            };
            // The completion may run now or later; whichever way the failure comes, it is answered once.
            auto shared = std::make_shared<HttpCompletion>(std::move(done));
            try {
                inner(request, [shared, answerFailure](HttpOutcome outcome) {
                    if (outcome.error) {
                        answerFailure(*shared, outcome.error);
                    } else {
                        (*shared)(std::move(outcome));
                    }
                });
            } catch (...) {
                answerFailure(*shared, std::current_exception());
            }
        };
    };
}

HttpHandler ApiServerService::_routerHandler(std::shared_ptr<const Router> router,
                                             std::shared_ptr<TaskGroup> handlers) {
    return [this, router = std::move(router), handlers = std::move(handlers)](
               const std::shared_ptr<const HttpRequest>& request, HttpCompletion done) {
        auto match = router->match(request->method, request->path);
        if (!match) {
            done(HttpOutcome{routeNotFoundResponse(), nullptr});
            return;
        }
        const Route& route = *match->route;
        if (route.fromMemory) {
            // Any failure here is left to the handler, which answers it as usual.
            std::optional<HttpResponse> answer;
            try {
                answer = route.fromMemory(*request, match->params);
            } catch (...) {
            }
            if (answer) {
                done(HttpOutcome{*std::move(answer), nullptr});
                return;
            }
        }
        if (route.runOn == RunOn::connectionThread) {
            HttpOutcome outcome;
            try {
                outcome.response = route.handler(*request, match->params);
            } catch (...) {
                outcome.error = std::current_exception();
            }
            done(std::move(outcome));
            return;
        }
        // The store blocks: run the handler on the work pool, and answer from there (the transport takes
        // the answer on to the connection's thread). A handler still queued when the run stops is not run:
        // its connection is gone, and so may be this service. It runs until the answer is handed on: the
        // error layer's part of that still uses this service.
        _workPool.post(*handlers, [router, &route, request, params = std::move(match->params),
                                   done = std::move(done)]() mutable {
            HttpOutcome outcome;
            try {
                outcome.response = route.handler(*request, params);
            } catch (...) {
                outcome.error = std::current_exception();
            }
            done(std::move(outcome));
        });
    };
}

// ---------------------------------------------------------------------------------------------------------
// Route table

void ApiServerService::_setupRoutes() {
    // Handlers that call the stores run on the work pool; the others on the connection's thread.
    _addRoute("GET", "/api/status", RunOn::connectionThread, *this, &ApiServerService::_handleStatus);
    _addRoute("GET", "/api/ws", RunOn::connectionThread, _webSocketHub, &WebSocketHub::handleWebSocket);
    // Routes 3 to 11: users and patients.
    auto& patients = _patientRoutes;
    _addRoute("GET", "/api/users/<userId>/stats", RunOn::workPool, patients, &PatientRoutes::handleGetPatientStats);
    _addRoute("POST", "/api/users/<userId>", RunOn::workPool, patients, &PatientRoutes::handleInitUser);
    _addRoute("GET", "/api/users/<userId>/patients", RunOn::workPool, patients, &PatientRoutes::handleGetAllPatients);
    _addRoute("GET", "/api/users/<userId>/patients/<patientId>", RunOn::workPool, patients,
              &PatientRoutes::handleGetPatient);
    _addRoute("POST", "/api/users/<userId>/patients", RunOn::workPool, patients, &PatientRoutes::handleCreatePatient);
    _addRoute("PUT", "/api/users/<userId>/patients/<patientId>", RunOn::workPool, patients,
              &PatientRoutes::handleUpdatePatient);
    _addRoute("DELETE", "/api/users/<userId>/patients/<patientId>", RunOn::workPool, patients,
              &PatientRoutes::handleDeletePatient);
    _addRoute("POST", "/api/users/<userId>/patients/<patientId>/opened", RunOn::workPool, patients,
              &PatientRoutes::handlePatientOpened);
    _addRoute("POST", "/api/users/<userId>/patients/closed", RunOn::connectionThread, patients,
              &PatientRoutes::handlePatientClosed);
    // Routes 12 to 18: media. Uploads read their body as it arrives.
    auto& media = _mediaRoutes;
    _addRoute("GET", "/api/users/<userId>/patients/<patientId>/medias", RunOn::workPool, media,
              &MediaRoutes::handleGetMedia);
    _addRoute("POST", "/api/users/<userId>/patients/<patientId>/medias", RunOn::workPool, media,
              &MediaRoutes::handleUploadMedia, media.uploadBody());
    _addRoute("PUT", "/api/users/<userId>/patients/<patientId>/medias/<mediaId>/edited", RunOn::workPool, media,
              &MediaRoutes::handleUploadEditedMedia, media.uploadBody());
    _addRoute("DELETE", "/api/users/<userId>/patients/<patientId>/medias/<mediaId>", RunOn::workPool, media,
              &MediaRoutes::handleDeleteMedia);
    _addRoute("GET", "/api/users/<userId>/patients/<patientId>/medias/<mediaId>/thumbnail", RunOn::workPool, media,
              &MediaRoutes::handleGetThumbnail, {}, &MediaRoutes::thumbnailFromMemory);
    _addRoute("GET", "/api/users/<userId>/patients/<patientId>/medias/<mediaId>/preview", RunOn::workPool, media,
              &MediaRoutes::handleGetPreview, {}, &MediaRoutes::previewFromMemory);
    _addRoute("GET", "/api/users/<userId>/patients/<patientId>/medias/<mediaId>/raw", RunOn::workPool, media,
              &MediaRoutes::handleGetRaw);
}

// ---------------------------------------------------------------------------------------------------------
// Route 1

HttpResponse ApiServerService::_handleStatus(const HttpRequest&) {
    try {
        // The same text at every call: made once (devices poll this route).
        static const std::string ok = ServerStatusEntity{"ok"}.toJson().dump();
        return jsonResponse(200, ok);
    } catch (...) {
        _logRepository.logException("[DEBUG] ApiServerService: Error in /api/status",
                                    std::current_exception());
        return jsonErrorResponse(500, ApiErrorCode::internalError, "Internal server error");
    }
}

}  // namespace quorvel
