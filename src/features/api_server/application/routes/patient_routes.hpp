#pragma once

#include <functional>
#include <string>

#include "src/core/log/ilog_repository.hpp"
#include "src/core/platform/ihost_info.hpp"
#include "src/core/services/version_service.hpp"
#include "src/features/api_server/application/routes/route_helpers.hpp"
#include "src/features/api_server/application/websocket/websocket_hub.hpp"
#include "src/features/api_server/domain/repositories/ipatient_repository.hpp"
#include "src/features/api_server/domain/repositories/iuser_stats_repository.hpp"

namespace quorvel {

// The user and patient routes (3 to 11): registering a user, the user's statistics, and listing, reading,
// creating, renaming, deleting, opening and closing patients. Every handler blocks on the store (run it on
// the work pool), takes the user id as received in the URL (percent-decoded here), answers every failure
// of its own work by its error table, and tells the user's devices of each change through the hub.
class PatientRoutes {
  public:
    PatientRoutes(ILogRepository& logRepository, IPatientRepository& patientRepository,
                  IUserStatsRepository& userStatsRepository, VersionService& versionService,
                  const IHostInfo& hostInfo, WebSocketHub& webSocketHub);

    HttpResponse handleGetPatientStats(const HttpRequest& request, const std::string& userId);
    HttpResponse handleInitUser(const HttpRequest& request, const std::string& userId);
    HttpResponse handleGetAllPatients(const HttpRequest& request, const std::string& userId);
    HttpResponse handleGetPatient(const HttpRequest& request, const std::string& userId,
                                  const std::string& patientId);
    HttpResponse handleCreatePatient(const HttpRequest& request, const std::string& userId);
    HttpResponse handleUpdatePatient(const HttpRequest& request, const std::string& userId,
                                     const std::string& patientId);
    HttpResponse handleDeletePatient(const HttpRequest& request, const std::string& userId,
                                     const std::string& patientId);
    HttpResponse handlePatientOpened(const HttpRequest& request, const std::string& userId,
                                     const std::string& patientId);
    HttpResponse handlePatientClosed(const HttpRequest& request, const std::string& userId);

  private:
    // Percent-decodes the user id and runs work with it. A failure is logged with logMessage and answered
    // by the table, else with 500 INTERNAL_ERROR and failureMessage.
    HttpResponse _run(const std::string& rawUserId, const std::string& patientId, const ErrorAnswers& answers,
                      const std::string& logMessage, const char* failureMessage,
                      const std::function<HttpResponse(const std::string& userId)>& work);

    ILogRepository& _log;
    IPatientRepository& _patientRepository;
    IUserStatsRepository& _userStatsRepository;
    VersionService& _versionService;
    const IHostInfo& _hostInfo;
    WebSocketHub& _webSocketHub;
};

}  // namespace quorvel
