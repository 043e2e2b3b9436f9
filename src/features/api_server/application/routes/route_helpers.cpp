#include "src/features/api_server/application/routes/route_helpers.hpp"

#include "src/features/api_server/infrastructure/http/query_parameters.hpp"

namespace quorvel {

std::optional<std::string> extractDeviceId(const HttpRequest& request) {
    return readQueryParameter(request, "deviceId");
}

HttpResponse userNotFoundResponse(const std::string& userId) {
    return jsonErrorResponse(404, ApiErrorCode::userNotFound, "User folder not found: " + userId);
}

HttpResponse patientNotFoundResponse(const std::string& patientId) {
    return jsonErrorResponse(404, ApiErrorCode::patientNotFound, "Patient with id '" + patientId + "' not found");
}

HttpResponse invalidRequestResponse(const std::string& message) {
    return jsonErrorResponse(400, ApiErrorCode::invalidRequest, message);
}

std::optional<std::string> deviceModelOf(const IHostInfo& hostInfo) {
    try {
        return hostInfo.fullyQualifiedHostName();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace quorvel
