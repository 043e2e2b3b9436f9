#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "src/features/api_server/infrastructure/http/http_headers.hpp"
#include "src/features/api_server/infrastructure/http/request_body_sink.hpp"

namespace quorvel {

// One HTTP request as the transport read it. Nothing is decoded: path and query keep their
// percent-encoding; each handler decides what to decode. The body is held in memory, or, for the routes
// that take large bodies (uploads), was handed piece by piece to the route's sink as it arrived.
struct HttpRequest {
    std::string method;    // as sent, e.g. "GET"
    std::string target;    // the request line's target, e.g. "/api/users/u%201/patients?deviceId=A"
    std::string path;      // the target's path, still percent-encoded, e.g. "/api/users/u%201/patients"
    std::string query;     // the target's query without "?", still encoded; empty when there is none
    unsigned version{11};  // HTTP version times ten: 11 or 10
    HttpHeaders headers;
    std::string body;  // the whole body, unless it went to bodySink
    std::shared_ptr<IRequestBodySink> bodySink;  // the sink that took the body, when one did

    // Case-insensitive lookup; none when the field is absent.
    [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const {
        return findHeader(headers, name);
    }
};

// Splits a request target into its raw path and raw query. An absolute target ("http://host/p?q") gives
// the path after the authority.
void splitRequestTarget(std::string_view target, std::string& path, std::string& query);

}  // namespace quorvel
