#pragma once

#include <exception>
#include <optional>
#include <string>

#include "src/core/async/work_pool.hpp"
#include "src/core/log/ilog_repository.hpp"
#include "src/features/api_server/application/routes/route_helpers.hpp"
#include "src/features/api_server/application/websocket/websocket_hub.hpp"
#include "src/features/api_server/domain/repositories/imedia_repository.hpp"
#include "src/features/api_server/domain/repositories/ipatient_repository.hpp"
#include "src/features/api_server/infrastructure/http/router.hpp"

namespace quorvel {

struct PhotoFileKind;

// The media routes (12 to 18): a patient's photos, their upload as multipart form data (the body read as it
// arrives, see uploadBody()), edited versions, deletion, and the thumbnail, preview and stored photo. Every
// handler blocks on the store (run it on the work pool), answers every failure of its own work by its error
// table, and tells the user's devices of each change through the hub.
class MediaRoutes {
  public:
    MediaRoutes(ILogRepository& logRepository, IPatientRepository& patientRepository,
                IMediaRepository& mediaRepository, WorkPool& workPool, WebSocketHub& webSocketHub);

    HttpResponse handleGetMedia(const HttpRequest& request, const std::string& userId, const std::string& patientId);
    // The request's body must have gone to uploadBody()'s sink.
    HttpResponse handleUploadMedia(const HttpRequest& request, const std::string& userId,
                                   const std::string& patientId);
    HttpResponse handleUploadEditedMedia(const HttpRequest& request, const std::string& userId,
                                         const std::string& patientId, const std::string& mediaId);
    HttpResponse handleDeleteMedia(const HttpRequest& request, const std::string& userId,
                                   const std::string& patientId, const std::string& mediaId);
    HttpResponse handleGetThumbnail(const HttpRequest& request, const std::string& userId,
                                    const std::string& patientId, const std::string& mediaId);
    HttpResponse handleGetPreview(const HttpRequest& request, const std::string& userId,
                                  const std::string& patientId, const std::string& mediaId);
    HttpResponse handleGetRaw(const HttpRequest& request, const std::string& userId, const std::string& patientId,
                              const std::string& mediaId);
    // The same 200 answers as handleGetThumbnail and handleGetPreview, made only from what the system holds
    // in memory so that they can be given on the connection's thread; none for anything else (a file not
    // in memory or too large, any error), which the handler then answers.
    std::optional<HttpResponse> thumbnailFromMemory(const HttpRequest& request, const std::string& userId,
                                                    const std::string& patientId, const std::string& mediaId);
    std::optional<HttpResponse> previewFromMemory(const HttpRequest& request, const std::string& userId,
                                                  const std::string& patientId, const std::string& mediaId);

    // The sink of the upload routes: the multipart form read as it arrives, on the work pool, its file
    // written to a staged file of the store. The reading may outlast these routes: it holds only the store
    // and the pool, which outlive them.
    [[nodiscard]] RouteBodySink uploadBody();

  private:
    // Announces a photo just stored (uploaded or edited) to the user's devices and answers it.
    HttpResponse _answerStoredMedia(std::string eventType, const std::string& userId, const std::string& patientId,
                                    const MediaEntity& media, const std::optional<std::string>& deviceId);
    // Answers with one of a photo's stored files, 404 when it is missing.
    HttpResponse _servePhotoFile(const PhotoFileKind& kind, const std::string& userId, const std::string& patientId,
                                 const std::string& mediaId);
    // A thumbnail's or preview's 200 answer from memory, or none (see thumbnailFromMemory).
    std::optional<HttpResponse> _derivedFileFromMemory(DerivedFile derived, const PhotoFileKind& kind,
                                                       const std::string& userId, const std::string& patientId,
                                                       const std::string& mediaId);
    // Logs a handler's failure, then answers it by the table, else with 500 and the failure message.
    HttpResponse _answerFailure(std::string_view logMessage, const ErrorAnswers& answers,
                                std::string_view failureMessage, const std::exception_ptr& error,
                                const RouteContext& context);

    ILogRepository& _log;
    IPatientRepository& _patientRepository;
    IMediaRepository& _mediaRepository;
    WorkPool& _workPool;
    WebSocketHub& _webSocketHub;
};

}  // namespace quorvel
