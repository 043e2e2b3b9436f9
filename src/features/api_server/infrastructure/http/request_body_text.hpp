#pragma once

#include <string>

#include "src/features/api_server/infrastructure/http/http_request.hpp"

namespace quorvel {

// The request body as UTF-8 text, decoded with the charset that the Content-Type names: UTF-8 (also
// when none or an unknown one is named), ISO-8859-1 or US-ASCII. Throws InvalidArgumentError when the
// bytes are not valid in that charset.
std::string readBodyAsText(const HttpRequest& request);

}  // namespace quorvel
