/*
 * Each handler passes its work as a lambda to _run(), which decodes the user id, calls the work
 * and turns whatever it throws into a logged error answer. Handlers that change a patient first
 * read what they need from the request, then change the store, then broadcast the event, then
 * answer. Responses that the work returns itself, such as the one for a patient not found, go out
 * without being logged or looked up in an error table.
 */
#include "src/features/api_server/application/routes/patient_routes.hpp"

#include <exception>
#include <optional>
#include <string>

#include "src/core/photo_library/not_found_errors.hpp"
#include "src/core/util/json.hpp"
#include "src/core/util/percent_decoding.hpp"
#include "src/features/api_server/application/routes/patient_names.hpp"

namespace quorvel {
namespace {

constexpr std::string_view logPrefix = "[DEBUG] ApiServerService: Error in ";

// How the routes answer a store failure: not at all (the failure answer), a missing user only, or both a
// missing user and a missing patient.
const ErrorAnswers noAnswers;
const ErrorAnswers userAnswers = ErrorAnswers().onMissingUser();
const ErrorAnswers userOrPatientAnswers = ErrorAnswers().onMissingUserOrPatient();

HttpResponse namesRequiredResponse() {
    return invalidRequestResponse("firstName and lastName are required");
}

// 201 for a registered user: the JSON header and an empty body.
HttpResponse createdResponse() {
    HttpResponse response = emptyResponse(201);
    response.setHeader("Content-Type", std::string(jsonContentType));
    return response;
}

// The patient is optional because a closing event names none. The event id is left unset here, as
// are the media fields, which patient events do not use.
WebSocketEventEntity patientEvent(std::string type, std::string userId, std::optional<PatientEntity> patient,
                                  std::optional<std::string> deviceId) {
    return WebSocketEventEntity{.type = std::move(type),
                                .userId = std::move(userId),
                                .eventId = std::nullopt,
                                .patient = std::move(patient),
                                .media = std::nullopt,
                                .mediaId = std::nullopt,
                                .deviceId = std::move(deviceId)};
}

}  // namespace

// Only references are kept, so all six objects must outlive the routes and any handler still
// running.
PatientRoutes::PatientRoutes(ILogRepository& logRepository, IPatientRepository& patientRepository,
                             IUserStatsRepository& userStatsRepository, VersionService& versionService,
                             const IHostInfo& hostInfo, WebSocketHub& webSocketHub)
    : _log(logRepository)
    , _patientRepository(patientRepository)
    , _userStatsRepository(userStatsRepository)
    , _versionService(versionService)
    , _hostInfo(hostInfo)
    , _webSocketHub(webSocketHub) {}

// The work runs before this method returns, which is why the handlers' lambdas may capture their
// request and patient id by reference.
HttpResponse PatientRoutes::_run(const std::string& rawUserId, const std::string& patientId,
                                 const ErrorAnswers& answers, const std::string& logMessage,
                                 const char* failureMessage,
                                 const std::function<HttpResponse(const std::string&)>& work) {
    // Declared outside the try so that the handler below can tell whether decoding succeeded. For
    // "a%20b" the error table sees "a b"; if the decoding itself throws, it sees the id as
    // received.
    std::optional<std::string> userId;
    try {
        userId = decodeUriComponent(rawUserId);
        return work(*userId);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Logged before the table is asked, so failures with an expected answer, such as a missing
        // user, leave a trace too.
        _log.logException(logMessage, error);
        if (auto answer = answers.answer(error, RouteContext{userId.value_or(rawUserId), patientId})) {
            return *std::move(answer);
        }
        return jsonErrorResponse(500, ApiErrorCode::internalError, failureMessage);
    }
}

HttpResponse PatientRoutes::handleInitUser(const HttpRequest&, const std::string& rawUserId) {
    // This route is what registers a user, so its table holds no missing-user answer.
    return _run(rawUserId, {}, noAnswers, std::string(logPrefix) + "POST /api/users/{userId}",
                "Failed to initialize user", [this](const std::string& userId) {
                    _patientRepository.initUser(userId);
                    return createdResponse();
                });
}

HttpResponse PatientRoutes::handleGetPatientStats(const HttpRequest&, const std::string& rawUserId) {
    // The message is built before _run() decodes anything, so the log shows the id as it came in
    // the URL.
    return _run(rawUserId, {}, userAnswers, std::string(logPrefix) + "GET /api/users/" + rawUserId + "/stats",
                "Failed to retrieve patient stats", [this](const std::string& userId) {
                    const UserStats stats = _userStatsRepository.getUserStats(userId);
                    // A failed lookup gives none here and only shortens the name, whereas a throw
                    // from the other host calls fails the whole request. With a local name "desk"
                    // and a full name "desk.lan", serverHostname becomes "desk - desk.lan";
                    // without the full name it stays "desk".
                    const auto deviceModel = deviceModelOf(_hostInfo);
                    std::string hostName = _hostInfo.localHostName();
                    if (deviceModel && !deviceModel->empty()) {
                        hostName += " - " + *deviceModel;
                    }
                    return jsonResponse(200, Json{{"patientsCount", stats.patientsCount},
                                                  {"photosCount", stats.photosCount},
                                                  {"serverPlatform", _hostInfo.operatingSystemName()},
                                                  {"serverOsVersion", _hostInfo.operatingSystemVersion()},
                                                  {"serverHostname", hostName},
                                                  {"serverVersion", _versionService.version},
                                                  {"serverChannel", _versionService.channel}});
                });
}

HttpResponse PatientRoutes::handleGetAllPatients(const HttpRequest&, const std::string& rawUserId) {
    return _run(rawUserId, {}, userAnswers, std::string(logPrefix) + "GET /api/patients",
                "Failed to retrieve patients", [this](const std::string& userId) {
                    // Starts as an explicit array because a default Json is null: a user without
                    // patients must get [] and not null.
                    Json patients = Json::array();
                    for (const auto& patient : _patientRepository.getAllPatients(userId)) {
                        patients.push_back(patient.toJson());
                    }
                    return jsonResponse(200, Json{{"patients", std::move(patients)}});
                });
}

HttpResponse PatientRoutes::handleGetPatient(const HttpRequest&, const std::string& rawUserId,
                                             const std::string& patientId) {
    // The store reports an unknown patient by an empty result, answered in the work, so the table
    // needs only the missing user.
    return _run(rawUserId, patientId, userAnswers, std::string(logPrefix) + "GET /api/patients/" + patientId,
                "Failed to retrieve patient", [this, &patientId](const std::string& userId) {
                    const auto patient = _patientRepository.getPatientById(userId, patientId);
                    if (!patient) {
                        return patientNotFoundResponse(patientId);
                    }
                    return jsonResponse(200, patient->toJson());
                });
}

HttpResponse PatientRoutes::handleCreatePatient(const HttpRequest& request, const std::string& rawUserId) {
    return _run(rawUserId, {}, userAnswers, std::string(logPrefix) + "POST /api/patients",
                "Failed to create patient", [this, &request](const std::string& userId) {
                    const PatientNames names = readPatientNames(request);
                    // Must come before the names are dereferenced below. A body such as
                    // {"firstName": "Ana", "lastName": ""} stops here, with nothing stored.
                    if (!names.complete()) {
                        return namesRequiredResponse();
                    }
                    // Read before the store is touched because a malformed deviceId throws: read
                    // later, it would give an error answer for a patient already created.
                    auto deviceId = extractDeviceId(request);
                    const PatientEntity patient =
                        _patientRepository.createPatient(userId, *names.firstName, *names.lastName);
                    // Sent only once the store has returned, so devices hear of no patient whose
                    // creation failed, and the event carries the same entity as the answer.
                    _webSocketHub.broadcastEvent(patientEvent("patient_created", userId, patient, std::move(deviceId)),
                                                 userId);
                    return jsonResponse(200, patient.toJson());
                });
}

HttpResponse PatientRoutes::handleUpdatePatient(const HttpRequest& request, const std::string& rawUserId,
                                                const std::string& patientId) {
    // There is no lookup before the update, so a missing patient shows up as a failure of the
    // store and is answered by the table.
    return _run(rawUserId, patientId, userOrPatientAnswers, std::string(logPrefix) + "PUT /api/patients/" + patientId,
                "Failed to update patient", [this, &request, &patientId](const std::string& userId) {
                    const PatientNames names = readPatientNames(request);
                    if (!names.complete()) {
                        return namesRequiredResponse();
                    }
                    // As in creation, a malformed deviceId must throw before the patient is
                    // renamed.
                    auto deviceId = extractDeviceId(request);
                    const PatientEntity patient =
                        _patientRepository.updatePatient(userId, patientId, *names.firstName, *names.lastName);
                    _webSocketHub.broadcastEvent(patientEvent("patient_updated", userId, patient, std::move(deviceId)),
                                                 userId);
                    return jsonResponse(200, patient.toJson());
                });
}

HttpResponse PatientRoutes::handleDeletePatient(const HttpRequest& request, const std::string& rawUserId,
                                                const std::string& patientId) {
    return _run(rawUserId, patientId, userOrPatientAnswers,
                std::string(logPrefix) + "DELETE /api/patients/" + patientId, "Failed to delete patient",
                [this, &request, &patientId](const std::string& userId) {
                    auto deviceId = extractDeviceId(request);
                    // Fetched before the deletion because the event carries the patient's data,
                    // which can't be read back afterwards.
                    auto patient = _patientRepository.getPatientById(userId, patientId);
                    if (!patient) {
                        return patientNotFoundResponse(patientId);
                    }
                    // The patient can vanish between the lookup and this call, through a second
                    // delete request for instance; the table's missing-patient answer covers a
                    // store failure for that.
                    _patientRepository.deletePatient(userId, patientId);
                    _webSocketHub.broadcastEvent(
                        patientEvent("patient_deleted", userId, std::move(patient), std::move(deviceId)), userId);
                    return emptyResponse(204);
                });
}

HttpResponse PatientRoutes::handlePatientOpened(const HttpRequest& request, const std::string& rawUserId,
                                                const std::string& patientId) {
    return _run(rawUserId, patientId, userAnswers,
                std::string(logPrefix) + "POST /api/users/{userId}/patients/{patientId}/opened",
                "Failed to notify patient opened", [this, &request, &patientId](const std::string& userId) {
                    auto deviceId = extractDeviceId(request);
                    // Opening changes nothing in the store. The lookup confirms that the patient
                    // exists and supplies the entity for the event.
                    auto patient = _patientRepository.getPatientById(userId, patientId);
                    if (!patient) {
                        return patientNotFoundResponse(patientId);
                    }
                    _webSocketHub.broadcastEvent(
                        patientEvent("patient_opened", userId, std::move(patient), std::move(deviceId)), userId);
                    return emptyResponse(204);
                });
}

HttpResponse PatientRoutes::handlePatientClosed(const HttpRequest& request, const std::string& rawUserId) {
    return _run(rawUserId, {}, userAnswers, std::string(logPrefix) + "POST /api/users/{userId}/patients/closed",
                "Failed to notify patient closed", [this, &request](const std::string& userId) {
                    // The request names no patient, so the event has none either and the store is
                    // not asked. With no change to protect, the deviceId can be read in place: if
                    // it throws, no event is sent.
                    _webSocketHub.broadcastEvent(
                        patientEvent("patient_closed", userId, std::nullopt, extractDeviceId(request)), userId);
                    return emptyResponse(204);
                });
}

}  // namespace quorvel
