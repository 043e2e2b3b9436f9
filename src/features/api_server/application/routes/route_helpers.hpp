#pragma once

#include <optional>
#include <string>

#include "src/core/platform/ihost_info.hpp"
#include "src/features/api_server/application/routes/error_answers.hpp"
#include "src/features/api_server/infrastructure/http/http_request.hpp"

namespace quorvel {

// The "deviceId" query parameter (decoded twice), or none when absent or empty. Throws
// InvalidArgumentError when its encoding is malformed.
std::optional<std::string> extractDeviceId(const HttpRequest& request);

// The computer's fully qualified name as the system reports it; none when reading it fails in any way.
std::optional<std::string> deviceModelOf(const IHostInfo& hostInfo);

}  // namespace quorvel
