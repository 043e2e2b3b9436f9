/*
 * Helpers for the routes: one reads the calling device from the query, the other turns a throwing
 * host lookup into an optional value.
 */
#include "src/features/api_server/application/routes/route_helpers.hpp"

#include "src/features/api_server/infrastructure/http/query_parameters.hpp"

namespace quorvel {

std::optional<std::string> extractDeviceId(const HttpRequest& request) {
    return readQueryParameter(request, "deviceId");
}

std::optional<std::string> deviceModelOf(const IHostInfo& hostInfo) {
    try {
        return hostInfo.fullyQualifiedHostName();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace quorvel
