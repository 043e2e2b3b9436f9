#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "src/features/api_server/infrastructure/http/http_request.hpp"

namespace quorvel {

// The value of a query parameter as a form-style query parser gives it: pairs split at "&", key and value
// at the first "=", "+" read as a blank and %XX sequences decoded as UTF-8; the last occurrence of a key
// wins. None when absent. Throws InvalidArgumentError when any component of the query is not valid
// percent-encoding.
std::optional<std::string> queryParameterValue(std::string_view query, std::string_view name);

// A query parameter of the API ("userId", "deviceId"): the parser's value, percent-decoded once more
// ("+" now kept). None when absent or empty. Throws InvalidArgumentError when either decoding fails.
std::optional<std::string> readQueryParameter(const HttpRequest& request, std::string_view name);

}  // namespace quorvel
