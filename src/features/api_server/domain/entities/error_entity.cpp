/*
 * Writes an error as JSON or text, and builds a complete response body from a code by way of
 * wireText and the envelope types.
 */
#include "src/features/api_server/domain/entities/error_entity.hpp"

namespace quorvel {

Json ErrorEntity::toJson() const {
    Json json;
    json["code"] = code;
    json["message"] = message;
    // Both arms are made Json so that absent details become null instead of being converted to a
    // string.
    json["details"] = details ? Json(*details) : Json(nullptr);
    return json;
}

std::string ErrorEntity::toString() const {
    return "ErrorEntity(code: " + code + ", message: " + message + ", details: " + details.value_or("null") +
           ")";
}

std::string errorResponseJson(ApiErrorCode code, const std::string& message) {
    return toJsonText(
        ErrorResponseEntity{ErrorEntity{std::string(wireText(code)), message, std::nullopt}}.toJson());
}

}  // namespace quorvel
