/*
 * Maps each error code to a fixed text and an HTTP status through two switches that can be
 * evaluated while compiling. A new code needs a case in both, or it gets the internal error's text
 * and status 500.
 */
#pragma once

#include <string_view>

namespace quorvel {

// The error codes of the API's error envelope, each with its wire text and the HTTP status it goes with.
enum class ApiErrorCode { invalidRequest, userNotFound, patientNotFound, mediaAlreadyExists, internalError };

constexpr std::string_view wireText(ApiErrorCode code) {
    switch (code) {
        case ApiErrorCode::invalidRequest:
            return "INVALID_REQUEST";
        case ApiErrorCode::userNotFound:
            return "USER_NOT_FOUND";
        case ApiErrorCode::patientNotFound:
            return "PATIENT_NOT_FOUND";
        case ApiErrorCode::mediaAlreadyExists:
            return "MEDIA_ALREADY_EXISTS";
        case ApiErrorCode::internalError:
            return "INTERNAL_ERROR";
    }
    // Reached only by a value without a case, such as one cast from an integer.
    return "INTERNAL_ERROR";
}

constexpr int httpStatus(ApiErrorCode code) {
    switch (code) {
        case ApiErrorCode::invalidRequest:
            return 400;
        // A missing patient gives 404 too, so only the wire text tells the two apart.
        case ApiErrorCode::userNotFound:
            return 404;
        case ApiErrorCode::patientNotFound:
            return 404;
        case ApiErrorCode::mediaAlreadyExists:
            return 409;
        case ApiErrorCode::internalError:
            return 500;
    }
    return 500;
}

}  // namespace quorvel
