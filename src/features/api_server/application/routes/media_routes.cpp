/*
 * Answers the requests that list, upload, edit, delete and fetch a patient's photos. The handlers
 * that change something decode the user id, let the media repository do the work and then
 * broadcast an event to that user through the WebSocket hub. Exceptions caught in a handler go to
 * _answerFailure, which logs them and picks the response from the rule set of that route. Uploads
 * arrive through the body sink made by uploadBody, whose form uploadedForm takes out later.
 * Thumbnails, previews and raw files share one path, steered by a PhotoFileKind.
 */
#include "src/features/api_server/application/routes/media_routes.hpp"

#include <cstdint>
#include <variant>

#include "src/core/errors/invalid_argument_error.hpp"
#include "src/core/photo_library/not_found_errors.hpp"
#include "src/core/util/percent_decoding.hpp"
#include "src/features/api_server/application/routes/multipart_upload_body.hpp"
#include "src/features/api_server/domain/exceptions/media_already_exists_exception.hpp"
#include "src/features/api_server/infrastructure/http/multipart_form_data_reader.hpp"

namespace quorvel {

// One of the stored files of a photo that the GET routes serve as they are.
struct PhotoFileKind {
    // The repository method that opens the file. Being a member pointer, it lets _servePhotoFile
    // handle each kind with the same code.
    std::optional<OpenFile> (IMediaRepository::*get)(const std::string&, const std::string&, const std::string&);
    // This and the fields below are views that own nothing, so they must be set from text that
    // lives as long as the kind, such as string literals.
    std::string_view notFoundText;  // "<text> not found for media '<id>'"
    std::string_view contentType;
    std::string_view logMessage;
    std::string_view failureMessage;
};

namespace {

// The handlers append the HTTP method and the route pattern, with placeholders in place of the
// real ids.
constexpr std::string_view logPrefix = "[DEBUG] ApiServerService: Error in ";

// How the routes answer a store failure, beside their failure answer.
const ErrorAnswers readingAnswers = ErrorAnswers().onMissingUserOrPatient();
// The order matters if a failure fits more than one type, as the first matching rule wins. For a
// conflict the exception's own text goes to the client, so what() has to be fit for showing.
const ErrorAnswers uploadAnswers =
    ErrorAnswers()
        .onBadRequest("Invalid file extension")
        .onMissingUserOrPatient()
        .on<MediaAlreadyExistsException>([](const MediaAlreadyExistsException& error, const RouteContext&) {
            return jsonErrorResponse(409, ApiErrorCode::mediaAlreadyExists, error.what());
        });
const ErrorAnswers editAnswers =
    ErrorAnswers()
        .onBadRequest("Invalid request")
        .onMissingUserOrPatient()
        .on<MediaNotFoundError>([](const MediaNotFoundError& error, const RouteContext&) {
            return jsonErrorResponse(404, ApiErrorCode::patientNotFound, error.message());
        });
// It holds no rule, so _answerFailure gives 500 with the route's failure message for whatever it
// is handed together with this set.
const ErrorAnswers noAnswers;

// Files up to this size are answered from memory.
constexpr std::uint64_t smallFileBytes = 256 * 1024;

const PhotoFileKind thumbnailFile{&IMediaRepository::getThumbnail, "Thumbnail", "image/jpeg",
                                  "[DEBUG] ApiServerService: Error in GET thumbnail", "Failed to retrieve thumbnail"};
const PhotoFileKind previewFile{&IMediaRepository::getPreview, "Preview", "image/jpeg",
                                "[DEBUG] ApiServerService: Error in GET preview", "Failed to retrieve preview"};
const PhotoFileKind rawFile{&IMediaRepository::getRaw, "Raw media", "application/octet-stream",
                            "[DEBUG] ApiServerService: Error in GET raw", "Failed to retrieve raw media"};

// The patient for an event: none when it is not there or cannot be read (the patient store has logged
// why). The photo's own operation has succeeded or will report its own failure, so this never fails.
std::optional<PatientEntity> patientForEvent(IPatientRepository& patients, const std::string& userId,
                                             const std::string& patientId) {
    try {
        return patients.getPatientById(userId, patientId);
    } catch (...) {
        return std::nullopt;
    }
}

// Upload and edit events carry the photo and no mediaId; delete events carry the mediaId and no
// photo. An empty patient is allowed, since patientForEvent gives none when the lookup fails.
WebSocketEventEntity mediaEvent(std::string type, const std::string& userId, std::optional<PatientEntity> patient,
                                std::optional<MediaEntity> media, std::optional<std::string> mediaId,
                                std::optional<std::string> deviceId) {
    WebSocketEventEntity event;
    event.type = std::move(type);
    event.userId = userId;
    event.patient = std::move(patient);
    event.media = std::move(media);
    event.mediaId = std::move(mediaId);
    event.deviceId = std::move(deviceId);
    return event;
}

using Form = MultipartUploadBody::Form;

// The upload's form with its file, or the 400 answer to a body that is no form or holds no file data.
// Throws InvalidArgumentError for a malformed body.
std::variant<Form, HttpResponse> uploadedForm(const HttpRequest& request) {
    // The cast gives null both when the request has no sink and when its sink is of another type;
    // either way the answer is 400.
    auto* body = dynamic_cast<MultipartUploadBody*>(request.bodySink.get());
    if (body == nullptr || !body->isMultipart()) {
        return invalidRequestResponse("Content-Type must be multipart/form-data");
    }
    Form form = body->takeForm();
    // Callers dereference form.file without a test of their own and rely on this check.
    if (!form.file) {
        return invalidRequestResponse("No file data found in request");
    }
    return form;
}

}  // namespace

MediaRoutes::MediaRoutes(ILogRepository& logRepository, IPatientRepository& patientRepository,
                         IMediaRepository& mediaRepository, WorkPool& workPool, WebSocketHub& webSocketHub)
    : _log(logRepository)
    , _patientRepository(patientRepository)
    , _mediaRepository(mediaRepository)
    , _workPool(workPool)
    , _webSocketHub(webSocketHub) {}

// Logs the failure before choosing an answer, so the log gets the exception even when the client
// sees only the general 500 text. The error must not be null, because the rules rethrow it to
// learn its type.
HttpResponse MediaRoutes::_answerFailure(std::string_view logMessage, const ErrorAnswers& answers,
                                         std::string_view failureMessage, const std::exception_ptr& error,
                                         const RouteContext& context) {
    _log.logException(logMessage, error);
    if (auto answer = answers.answer(error, context)) {
        return *std::move(answer);
    }
    return jsonErrorResponse(500, ApiErrorCode::internalError, std::string(failureMessage));
}

HttpResponse MediaRoutes::handleGetMedia(const HttpRequest&, const std::string& userId, const std::string& patientId) {
    // Starts as the raw id, so that the catch block still has an id to name when the decoding
    // itself throws.
    std::string decodedUserId = userId;
    try {
        decodedUserId = decodeUriComponent(userId);
        Json media = Json::array();
        for (const MediaEntity& entity : _mediaRepository.listMedia(decodedUserId, patientId)) {
            // The array is built in full before the response, so a failure halfway through gives
            // an error answer and not a partial list.
            media.push_back(entity.toJson());
        }
        return jsonResponse(200, Json{{"media", std::move(media)}});
    } catch (...) {
        return _answerFailure(std::string(logPrefix) + "GET /api/users/{userId}/patients/{patientId}/medias",
                              readingAnswers, "Failed to retrieve media", std::current_exception(),
                              {decodedUserId, patientId});
    }
}

HttpResponse MediaRoutes::handleUploadMedia(const HttpRequest& request, const std::string& userId,
                                            const std::string& patientId) {
    // Declared outside the try block because the catch block needs it; it keeps the raw id until
    // decoding has succeeded.
    std::string decodedUserId = userId;
    try {
        decodedUserId = decodeUriComponent(userId);
        const auto deviceId = extractDeviceId(request);
        auto form = uploadedForm(request);
        // A refusal is a finished 400 answer, not an exception, so it is returned without being
        // logged. A malformed body throws instead and reaches the catch block.
        if (auto* refusal = std::get_if<HttpResponse>(&form)) {
            return std::move(*refusal);
        }
        Form& file = std::get<Form>(form);
        // Checked before the name, so a file part that lacks both is told about the missing
        // Content-Type.
        if (!file.contentType) {
            return invalidRequestResponse("No Content-Type header found for uploaded file");
        }
        if (!file.fileName || file.fileName->empty()) {
            return invalidRequestResponse("No filename found in Content-Disposition header");
        }
        // Only the file is moved out of the form; its type and name stay valid for the arguments
        // beside it.
        MediaEntity media = _mediaRepository.uploadMedia(decodedUserId, patientId, std::move(*file.file),
                                                         *file.contentType, *file.fileName);
        // Reached only when the store has succeeded, so no event announces a photo that was
        // refused.
        return _answerStoredMedia("media_uploaded", decodedUserId, patientId, media, deviceId);
    } catch (...) {
        return _answerFailure(std::string(logPrefix) + "POST /api/users/{userId}/patients/{patientId}/medias",
                              uploadAnswers, "Failed to upload media", std::current_exception(),
                              {decodedUserId, patientId});
    }
}

HttpResponse MediaRoutes::handleUploadEditedMedia(const HttpRequest& request, const std::string& userId,
                                                  const std::string& patientId, const std::string& mediaId) {
    std::string decodedUserId = userId;
    try {
        decodedUserId = decodeUriComponent(userId);
        const auto deviceId = extractDeviceId(request);
        auto form = uploadedForm(request);
        if (auto* refusal = std::get_if<HttpResponse>(&form)) {
            return std::move(*refusal);
        }
        // The form's content type and file name are not looked at here: the photo is identified by
        // the mediaId of the route, and a form without them is accepted.
        MediaEntity media = _mediaRepository.uploadEditedMedia(decodedUserId, patientId, mediaId,
                                                               std::move(*std::get<Form>(form).file));
        return _answerStoredMedia("media_updated", decodedUserId, patientId, media, deviceId);
    } catch (...) {
        // editAnswers differs from the upload rules in its fallback text and in taking
        // MediaNotFoundError, since this route names an existing photo; it has no rule for a
        // conflict.
        return _answerFailure(
            std::string(logPrefix) + "PUT /api/users/{userId}/patients/{patientId}/medias/{mediaId}/edited",
            editAnswers, "Failed to upload edited media", std::current_exception(), {decodedUserId, patientId});
    }
}

// Shared end of both uploads. userId must be the decoded id, as it is used for the patient lookup,
// the event and the choice of whom to broadcast to.
HttpResponse MediaRoutes::_answerStoredMedia(std::string eventType, const std::string& userId,
                                             const std::string& patientId, const MediaEntity& media,
                                             const std::optional<std::string>& deviceId) {
    // The patient is read here, after the photo was stored, so the event shows the patient as it
    // is following the change. If it cannot be read, the event goes out without it and the upload
    // is still answered with 200.
    _webSocketHub.broadcastEvent(mediaEvent(std::move(eventType), userId,
                                            patientForEvent(_patientRepository, userId, patientId), media,
                                            std::nullopt, deviceId),
                                 userId);
    return jsonResponse(200, media.toJson());
}

HttpResponse MediaRoutes::handleDeleteMedia(const HttpRequest& request, const std::string& userId,
                                            const std::string& patientId, const std::string& mediaId) {
    std::string decodedUserId = userId;
    try {
        decodedUserId = decodeUriComponent(userId);
        const auto deviceId = extractDeviceId(request);
        // Read before the deletion, unlike in the uploads, so the event carries the patient as it
        // was while the photo was still there. A failed lookup does not stop the deletion.
        auto patient = patientForEvent(_patientRepository, decodedUserId, patientId);
        _mediaRepository.deleteMedia(decodedUserId, patientId, mediaId);
        // Must stay behind deleteMedia: when that throws, control goes to the catch block and
        // clients are not told of a deletion that failed.
        _webSocketHub.broadcastEvent(
            mediaEvent("media_deleted", decodedUserId, std::move(patient), std::nullopt, mediaId, deviceId),
            decodedUserId);
        return emptyResponse(204);
    } catch (...) {
        return _answerFailure(
            std::string(logPrefix) + "DELETE /api/users/{userId}/patients/{patientId}/medias/{mediaId}",
            readingAnswers, "Failed to delete media", std::current_exception(), {decodedUserId, patientId});
    }
}

HttpResponse MediaRoutes::handleGetThumbnail(const HttpRequest&, const std::string& userId,
                                             const std::string& patientId, const std::string& mediaId) {
    return _servePhotoFile(thumbnailFile, userId, patientId, mediaId);
}

HttpResponse MediaRoutes::handleGetPreview(const HttpRequest&, const std::string& userId,
                                           const std::string& patientId, const std::string& mediaId) {
    return _servePhotoFile(previewFile, userId, patientId, mediaId);
}

HttpResponse MediaRoutes::handleGetRaw(const HttpRequest&, const std::string& userId, const std::string& patientId,
                                       const std::string& mediaId) {
    return _servePhotoFile(rawFile, userId, patientId, mediaId);
}

// Common path of the thumbnail, preview and raw routes. A file the repository does not have is a
// 404 without a log entry; an exception is logged and becomes a 500.
HttpResponse MediaRoutes::_servePhotoFile(const PhotoFileKind& kind, const std::string& userId,
                                          const std::string& patientId, const std::string& mediaId) {
    try {
        // The parentheses are needed, because a call binds tighter than the member pointer
        // operator.
        auto file = (_mediaRepository.*kind.get)(decodeUriComponent(userId), patientId, mediaId);
        if (!file) {
            return jsonErrorResponse(404, ApiErrorCode::patientNotFound,
                                     std::string(kind.notFoundText) + " not found for media '" + mediaId + "'");
        }
        // Read here, on the work pool, so that the answer never waits on the disk or on a network share: a
        // small file (a thumbnail) into the answer itself, sent with its header at once; a larger one into
        // the system's cache, sent from there.
        if (file->size() <= smallFileBytes) {
            // The limit is inclusive: a file of 262144 bytes is answered from memory, one of
            // 262145 bytes goes the other way.
            return bytesResponse(200, kind.contentType, file->readAll());
        }
        // Has to come before the next line, which moves the file into the response.
        file->preload();
        return fileResponse(200, kind.contentType, *std::move(file));
    } catch (...) {
        // The context holds the user id as received, not decoded. That has no effect while
        // noAnswers is empty, but a rule that names the user would show the raw form.
        return _answerFailure(kind.logMessage, noAnswers, kind.failureMessage, std::current_exception(),
                              {userId, patientId});
    }
}

std::optional<HttpResponse> MediaRoutes::thumbnailFromMemory(const HttpRequest&, const std::string& userId,
                                                             const std::string& patientId,
                                                             const std::string& mediaId) {
    // The DerivedFile value selects the bytes and the PhotoFileKind supplies the content type, so
    // the two must name the same kind of file.
    return _derivedFileFromMemory(DerivedFile::thumbnail, thumbnailFile, userId, patientId, mediaId);
}

std::optional<HttpResponse> MediaRoutes::previewFromMemory(const HttpRequest&, const std::string& userId,
                                                           const std::string& patientId,
                                                           const std::string& mediaId) {
    return _derivedFileFromMemory(DerivedFile::preview, previewFile, userId, patientId, mediaId);
}

std::optional<HttpResponse> MediaRoutes::_derivedFileFromMemory(DerivedFile derived, const PhotoFileKind& kind,
                                                                const std::string& userId,
                                                                const std::string& patientId,
                                                                const std::string& mediaId) {
    // Nothing is caught or logged here, so an exception reaches the caller. The size limit handed
    // over is the one _servePhotoFile uses for answers from memory.
    auto bytes = _mediaRepository.derivedFileFromMemory(decodeUriComponent(userId), patientId, mediaId, derived,
                                                        smallFileBytes);
    // None means that the repository gave no bytes; it is not an error answer. The explicit
    // optional gives both branches a common type.
    return bytes ? std::optional(bytesResponse(200, kind.contentType, *std::move(bytes))) : std::nullopt;
}

RouteBodySink MediaRoutes::uploadBody() {
    // The function returned here is called later with a request's head. It refers to the
    // repository and the pool directly, so both must outlive it.
    return [&media = _mediaRepository, &pool = _workPool](const HttpRequest& head,
                                                          const RouteParams& params) -> std::shared_ptr<IRequestBodySink> {
        const auto contentType = head.header("Content-Type");
        // Without a Content-Type, or with one that has no usable multipart boundary, the sink is
        // still created and is given no boundary. The user id is taken from the parameters now but
        // decoded only when an upload is staged, so a decoding error arises at that point and not
        // here.
        return std::make_shared<MultipartUploadBody>(
            contentType ? MultipartFormDataReader::boundaryOf(*contentType) : std::nullopt,
            [&media, rawUserId = params.at(0)] { return media.stageUpload(decodeUriComponent(rawUserId)); },
            pool.executor());
    };
}

}  // namespace quorvel
