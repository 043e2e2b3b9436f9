// Media routes (12 to 18): a patient's photos, their upload as multipart form data, edited versions,
// deletion, and the thumbnail, preview and stored photo.
#include <exception>
#include <stdexcept>
#include <variant>
#include <vector>

#include "src/core/errors/invalid_argument_error.hpp"
#include "src/core/errors/invalid_state_error.hpp"
#include "src/core/util/percent_decoding.hpp"
#include "src/features/api_server/infrastructure/http/multipart_form_data_reader.hpp"
#include "src/features/api_server/application/routes/multipart_upload_body.hpp"
#include "src/features/api_server/application/services/api_server_service.hpp"
#include "src/features/api_server/domain/exceptions/media_already_exists_exception.hpp"

namespace quorvel {

// How a media handler answers a failure of its work: which checks it makes, in this order, and its texts.
struct MediaErrorRule {
    // The kinds of check a rule can list. The order of the enumerators has no effect:
    // _mediaErrorResponse goes through the rule's own list.
    enum class Check {
        argument,            // A: 400 INVALID_REQUEST with the error's message
        userNotFound,        // U: 404 USER_NOT_FOUND
        patientNotFound,     // P: 404 PATIENT_NOT_FOUND "Patient with id '<id>' not found"
        mediaAlreadyExists,  // M: 409 MEDIA_ALREADY_EXISTS
        // Matches any InvalidStateError whose message contains "not found", which includes the
        // texts that userNotFound and patientNotFound look for. A rule that lists those too must
        // put this one after them.
        notFound,            // F: 404 PATIENT_NOT_FOUND with the error's message
    };
    // The texts are views that own nothing, so they must point at storage that outlives the rule;
    // the rules below use string literals.
    std::string_view logMessage;
    // The first check that fits gives the answer; when none fits, or the list is empty, the answer
    // is the 500 one with failureMessage.
    std::vector<Check> checks;
    std::string_view argumentFallback;  // A's text for an error without message
    std::string_view failureMessage;    // the 500 answer's
};

namespace {

using Check = MediaErrorRule::Check;

// Without Check::argument, an invalid argument error ends in the 500 answer here, and the fallback
// text stays empty because nothing reads it.
const MediaErrorRule getMediaRule{
    "[DEBUG] ApiServerService: Error in GET /api/users/{userId}/patients/{patientId}/medias",
    {Check::userNotFound, Check::patientNotFound},
    "",
    "Failed to retrieve media"};
const MediaErrorRule uploadMediaRule{
    "[DEBUG] ApiServerService: Error in POST /api/users/{userId}/patients/{patientId}/medias",
    {Check::argument, Check::userNotFound, Check::patientNotFound, Check::mediaAlreadyExists},
    "Invalid file extension",
    "Failed to upload media"};
// notFound comes last on purpose: "User folder not found" also contains "not found", so with
// notFound first it would be answered as PATIENT_NOT_FOUND instead of USER_NOT_FOUND.
const MediaErrorRule uploadEditedMediaRule{
    "[DEBUG] ApiServerService: Error in PUT /api/users/{userId}/patients/{patientId}/medias/{mediaId}/edited",
    {Check::argument, Check::userNotFound, Check::patientNotFound, Check::notFound},
    "Invalid request",
    "Failed to upload edited media"};
// There is no general notFound check, so a state error that names neither the user folder nor the
// patient folder is answered with 500.
const MediaErrorRule deleteMediaRule{
    "[DEBUG] ApiServerService: Error in DELETE /api/users/{userId}/patients/{patientId}/medias/{mediaId}",
    {Check::userNotFound, Check::patientNotFound},
    "",
    "Failed to delete media"};
// The three rules for serving files have no checks: every exception becomes a 500. An absent file
// is no exception and gets its 404 in _servePhotoFile.
const MediaErrorRule getThumbnailRule{
    "[DEBUG] ApiServerService: Error in GET thumbnail", {}, "", "Failed to retrieve thumbnail"};
const MediaErrorRule getPreviewRule{
    "[DEBUG] ApiServerService: Error in GET preview", {}, "", "Failed to retrieve preview"};
const MediaErrorRule getRawRule{
    "[DEBUG] ApiServerService: Error in GET raw", {}, "", "Failed to retrieve raw media"};

}  // namespace

// One of the stored files of a photo that the GET routes serve as they are.
struct PhotoFileKind {
    // The store's getter for this kind, called through the member pointer with the user, patient
    // and media ids. An empty result means that there is no such file.
    std::optional<OpenFile> (IMediaRepository::*get)(const std::string&, const std::string&,
                                                     const std::string&);
    std::string_view notFoundText;  // "<text> not found for media '<id>'"
    std::string_view contentType;
    // A reference, not a copy: the rule must live as long as the kind. Both are constants of this
    // file.
    const MediaErrorRule& errorRule;
};

namespace {

// To serve another stored file, add a rule and a kind like these and a handler that passes the
// kind to _servePhotoFile.
const PhotoFileKind thumbnailFile{&IMediaRepository::getThumbnail, "Thumbnail", "image/jpeg",
                                  getThumbnailRule};
const PhotoFileKind previewFile{&IMediaRepository::getPreview, "Preview", "image/jpeg", getPreviewRule};
const PhotoFileKind rawFile{&IMediaRepository::getRaw, "Raw media", "application/octet-stream", getRawRule};

// Shared by the handlers' own checks of the form and by Check::argument, so both give the same
// status and error code.
HttpResponse invalidRequest(const std::string& message) {
    return jsonErrorResponse(400, ApiErrorCode::invalidRequest, message);
}

// The patient for an event: none when it is not there or cannot be read (the patient store has logged
// why). The photo's own operation has succeeded or will report its own failure, so this never fails.
std::optional<PatientEntity> patientForEvent(IPatientRepository& patients, const std::string& userId,
                                             const std::string& patientId) {
    try {
        // A state error thrown here must not reach the calling handler: its catch would turn a
        // photo already stored into an error answer.
        return patients.getPatientById(userId, patientId);
    } catch (...) {
        return std::nullopt;
    }
}

// Fills both shapes of media event: a stored photo comes with its entity and no separate mediaId,
// a deleted one with its mediaId and no entity. The patient and the device id may be missing in
// either.
WebSocketEventEntity mediaEvent(std::string type, const std::string& userId,
                                std::optional<PatientEntity> patient, std::optional<MediaEntity> media,
                                std::optional<std::string> mediaId, std::optional<std::string> deviceId) {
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
    // The sink made when the request's head was read comes back here with the request. The cast
    // gives null when there is no sink or one of another type, and both are answered like a body
    // that is not multipart. The request is const, but the sink it points to is not, so the form
    // can be taken out.
    auto* body = dynamic_cast<MultipartUploadBody*>(request.bodySink.get());
    if (body == nullptr || !body->isMultipart()) {
        return invalidRequest("Content-Type must be multipart/form-data");
    }
    // Takes the form out of the sink, so call this once per request. isMultipart() is asked first,
    // so that a body of another type gets its own message.
    Form form = body->takeForm();
    // Callers rely on this check: they dereference the form's file without testing it again.
    if (!form.file) {
        return invalidRequest("No file data found in request");
    }
    return form;
}

// What the error rule looks at in a failure.
struct FailureKind {
    // Starts as other, so the empty result for an unknown exception carries no message and fits
    // none of the checks.
    enum { argument, invalidState, mediaAlreadyExists, other } kind{other};
    std::string message;

    // Finds the type by throwing the error again and catching it. The pointer must not be null, as
    // rethrowing a null one is undefined; the handlers pass std::current_exception() from inside a
    // catch block, where it is set.
    static FailureKind of(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const InvalidArgumentError& e) {
            return {argument, e.message()};
        } catch (const std::invalid_argument& e) {
            return {argument, e.what()};
        } catch (const InvalidStateError& e) {
            return {invalidState, e.message()};
        } catch (const MediaAlreadyExistsException& e) {
            return {mediaAlreadyExists, e.what()};
        } catch (...) {
            return {};
        }
    }
};

}  // namespace

// Turns a failure into the answer its rule describes. Called from the catch blocks of the
// handlers; userId and patientId serve only for the texts of the 404 answers.
HttpResponse ApiServerService::_mediaErrorResponse(const MediaErrorRule& rule,
                                                   const std::exception_ptr& error, const std::string& userId,
                                                   const std::string& patientId) {
    // Logged before the checks, so failures answered with 400, 404 or 409 are in the log as well
    // as those answered with 500.
    _logRepository.logException(rule.logMessage, error);
    const FailureKind failure = FailureKind::of(error);
    // Missing folders are told apart only by the words in the InvalidStateError's message.
    // Changing those words where the error is thrown turns the 404 answers into 500 without any
    // compile error.
    const auto stateSays = [&](std::string_view words) {
        return failure.kind == FailureKind::invalidState && failure.message.find(words) != std::string::npos;
    };
    for (const Check check : rule.checks) {
        switch (check) {
            case Check::argument:
                if (failure.kind == FailureKind::argument) {
                    // For example, an argument error without text during an upload is answered
                    // with "Invalid file extension", the rule's fallback; one with text keeps its
                    // own.
                    return invalidRequest(failure.message.empty() ? std::string(rule.argumentFallback)
                                                                  : failure.message);
                }
                // Leaves the switch, not the loop: the rule's next check is tried.
                break;
            case Check::userNotFound:
                if (stateSays("User folder not found")) {
                    return _userNotFoundResponse(userId);
                }
                break;
            case Check::patientNotFound:
                if (stateSays("Patient folder not found")) {
                    return jsonErrorResponse(404, ApiErrorCode::patientNotFound,
                                             "Patient with id '" + patientId + "' not found");
                }
                break;
            case Check::mediaAlreadyExists:
                if (failure.kind == FailureKind::mediaAlreadyExists) {
                    return jsonErrorResponse(409, ApiErrorCode::mediaAlreadyExists, failure.message);
                }
                break;
            case Check::notFound:
                if (stateSays("not found")) {
                    return jsonErrorResponse(404, ApiErrorCode::patientNotFound, failure.message);
                }
                break;
        }
    }
    // Sends only the rule's fixed text; the error's own message stays in the log.
    return jsonErrorResponse(500, ApiErrorCode::internalError, std::string(rule.failureMessage));
}

HttpResponse ApiServerService::_handleGetMedia(const HttpRequest&, const std::string& userId,
                                               const std::string& patientId) {
    // Holds the undecoded id at first, so the catch block has an id to pass on even when the
    // decoding itself throws.
    std::string decodedUserId = userId;
    try {
        decodedUserId = decodeUriComponent(userId);
        // Made as an array from the start, so that an empty listing gives an empty "media" list
        // and not null.
        Json media = Json::array();
        for (const MediaEntity& entity : _mediaRepository.listMedia(decodedUserId, patientId)) {
            media.push_back(entity.toJson());
        }
        return jsonResponse(200, Json{{"media", std::move(media)}});
    } catch (...) {
        return _mediaErrorResponse(getMediaRule, std::current_exception(), decodedUserId, patientId);
    }
}

// Checks the form, hands the file to the store, then announces and returns the stored photo. The
// checks return their 400 directly; exceptions go through uploadMediaRule, where a photo that
// exists already becomes 409.
HttpResponse ApiServerService::_handleUploadMedia(const HttpRequest& request, const std::string& userId,
                                                  const std::string& patientId) {
    std::string decodedUserId = userId;
    try {
        decodedUserId = decodeUriComponent(userId);
        const auto deviceId = _extractDeviceId(request);
        auto form = uploadedForm(request);
        if (auto* refusal = std::get_if<HttpResponse>(&form)) {
            // Moved explicitly, because returning what a pointer refers to would otherwise copy
            // the response.
            return std::move(*refusal);
        }
        Form& file = std::get<Form>(form);
        if (!file.contentType) {
            return invalidRequest("No Content-Type header found for uploaded file");
        }
        // A filename that is present but empty counts as missing.
        if (!file.fileName || file.fileName->empty()) {
            return invalidRequest("No filename found in Content-Disposition header");
        }

        // Only the file member is moved from; the content type and the name are other members of
        // the form, so reading them in the same call is fine.
        MediaEntity media = _mediaRepository.uploadMedia(decodedUserId, patientId, std::move(*file.file),
                                                         *file.contentType, *file.fileName);
        return _answerStoredMedia("media_uploaded", decodedUserId, patientId, media, deviceId);
    } catch (...) {
        return _mediaErrorResponse(uploadMediaRule, std::current_exception(), decodedUserId, patientId);
    }
}

HttpResponse ApiServerService::_handleUploadEditedMedia(const HttpRequest& request, const std::string& userId,
                                                        const std::string& patientId,
                                                        const std::string& mediaId) {
    std::string decodedUserId = userId;
    try {
        decodedUserId = decodeUriComponent(userId);
        const auto deviceId = _extractDeviceId(request);
        auto form = uploadedForm(request);
        if (auto* refusal = std::get_if<HttpResponse>(&form)) {
            return std::move(*refusal);
        }
        // Unlike a new upload, this needs neither the part's content type nor its file name: only
        // the data goes to the store, under the existing mediaId.
        MediaEntity media = _mediaRepository.uploadEditedMedia(decodedUserId, patientId, mediaId,
                                                               std::move(*std::get<Form>(form).file));
        return _answerStoredMedia("media_updated", decodedUserId, patientId, media, deviceId);
    } catch (...) {
        return _mediaErrorResponse(uploadEditedMediaRule, std::current_exception(), decodedUserId, patientId);
    }
}

// Gives the factory that makes one sink per upload from the request's head, before the body is
// read. uploadedForm later looks for exactly this sink type, so the two must change together.
RouteBodySink ApiServerService::_uploadBody() {
    // The body's reading runs on the work pool and may outlast this service's run: it holds only the
    // store, which outlives the pool.
    return [&media = _mediaRepository, &pool = _workPool](const HttpRequest& head, const RouteParams& params)
               -> std::shared_ptr<IRequestBodySink> {
        const auto contentType = head.header("Content-Type");
        // An upload without a Content-Type header still gets a sink, only without a boundary; the
        // refusal is left to the handler.
        return std::make_shared<MultipartUploadBody>(
            contentType ? MultipartFormDataReader::boundaryOf(*contentType) : std::nullopt,
            [&media, rawUserId = params.at(0)] { return media.stageUpload(decodeUriComponent(rawUserId)); },
            pool.executor());
    };
}

// The common end of both uploads, reached only once the store has returned the photo. The event
// and the answer are built from the same entity, and the patient is read after the storing.
HttpResponse ApiServerService::_answerStoredMedia(std::string eventType, const std::string& userId,
                                                  const std::string& patientId, const MediaEntity& media,
                                                  const std::optional<std::string>& deviceId) {
    _broadcastEvent(
        mediaEvent(std::move(eventType), userId, patientForEvent(_patientRepository, userId, patientId),
                   media, std::nullopt, deviceId),
        userId);
    return jsonResponse(200, media.toJson());
}

HttpResponse ApiServerService::_handleDeleteMedia(const HttpRequest& request, const std::string& userId,
                                                  const std::string& patientId, const std::string& mediaId) {
    std::string decodedUserId = userId;
    try {
        decodedUserId = decodeUriComponent(userId);
        const auto deviceId = _extractDeviceId(request);
        // Read before the deletion, so the event carries the patient as it was with the photo
        // still there; uploads read it afterwards. An unreadable patient does not stop the
        // deletion.
        auto patient = patientForEvent(_patientRepository, decodedUserId, patientId);
        _mediaRepository.deleteMedia(decodedUserId, patientId, mediaId);
        // Reached only when deleteMedia did not throw, so a failed deletion announces nothing.
        _broadcastEvent(
            mediaEvent("media_deleted", decodedUserId, std::move(patient), std::nullopt, mediaId, deviceId),
            decodedUserId);
        return emptyResponse(204);
    } catch (...) {
        return _mediaErrorResponse(deleteMediaRule, std::current_exception(), decodedUserId, patientId);
    }
}

HttpResponse ApiServerService::_handleGetThumbnail(const HttpRequest&, const std::string& userId,
                                                   const std::string& patientId, const std::string& mediaId) {
    return _servePhotoFile(thumbnailFile, userId, patientId, mediaId);
}

HttpResponse ApiServerService::_handleGetPreview(const HttpRequest&, const std::string& userId,
                                                 const std::string& patientId, const std::string& mediaId) {
    return _servePhotoFile(previewFile, userId, patientId, mediaId);
}

HttpResponse ApiServerService::_handleGetRaw(const HttpRequest&, const std::string& userId,
                                             const std::string& patientId, const std::string& mediaId) {
    return _servePhotoFile(rawFile, userId, patientId, mediaId);
}

// Serves the kind's file for all three GET handlers: an absent file gives 404, and a failure while
// decoding, opening or preloading gives 500 with the kind's text.
HttpResponse ApiServerService::_servePhotoFile(const PhotoFileKind& kind, const std::string& userId,
                                               const std::string& patientId, const std::string& mediaId) {
    try {
        auto file = (_mediaRepository.*kind.get)(decodeUriComponent(userId), patientId, mediaId);
        if (!file) {
            // A missing preview of media m1 reads "Preview not found for media 'm1'". The error
            // code is the patient one, so only the text tells which file is missing.
            return jsonErrorResponse(
                404, ApiErrorCode::patientNotFound,
                std::string(kind.notFoundText) + " not found for media '" + mediaId + "'");
        }
        // Read here once, on the work pool, so that the answer is sent from memory and never waits on the
        // disk or on a network share.
        file->preload();
        return fileResponse(200, kind.contentType, *std::move(file));
    } catch (...) {
        // The user id goes on undecoded, which has no effect while these rules have no checks; a
        // rule given Check::userNotFound would need the decoded one for its text.
        return _mediaErrorResponse(kind.errorRule, std::current_exception(), userId, patientId);
    }
}

}  // namespace quorvel
