#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "src/core/util/json.hpp"
#include "src/core/platform/open_file.hpp"
#include "src/features/api_server/infrastructure/http/http_headers.hpp"
#include "src/features/api_server/domain/entities/api_error_code.hpp"

namespace quorvel {

struct WebSocketCallbacks;

// One HTTP answer. The transport adds Content-Length from the body (except where HTTP forbids it, as for
// 204) and sends no body to a HEAD request. Responses are never compressed.
struct HttpResponse {
    int status{200};
    HttpHeaders headers;
    std::string body;
    // When set, the body is this file's first size() bytes instead (body stays empty): the transport sends
    // them from the file, without copying them through memory of its own.
    std::shared_ptr<const OpenFile> file;
    // Set only by a WebSocket route that accepts the upgrade: the transport then completes the opening
    // handshake on this connection instead of sending an HTTP answer, and reports the channel's life here.
    std::shared_ptr<WebSocketCallbacks> webSocketUpgrade;

    [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const {
        return findHeader(headers, name);
    }
    void setHeader(std::string_view name, std::string value) {
        quorvel::setHeader(headers, name, std::move(value));
    }
};

inline constexpr std::string_view jsonContentType = "application/json";
inline constexpr std::string_view jsonContentTypeUtf8 = "application/json; charset=utf-8";
inline constexpr std::string_view plainTextContentType = "text/plain; charset=utf-8";

bool isAscii(std::string_view text);

// A JSON answer: Content-Type "application/json", with "; charset=utf-8" when the body holds anything
// outside ASCII.
HttpResponse jsonResponse(int status, std::string jsonText);
HttpResponse jsonResponse(int status, const Json& json);

// {"error":{"code":CODE,"message":MESSAGE,"details":null}} with the given status.
HttpResponse jsonErrorResponse(int status, ApiErrorCode code, const std::string& message);

// A plain-text answer ("text/plain; charset=utf-8").
HttpResponse textResponse(int status, std::string text);

// A short HTML page ("text/html; charset=utf-8").
HttpResponse htmlResponse(int status, std::string html);

// An answer without body and without Content-Type (201 and 204 of the REST routes).
HttpResponse emptyResponse(int status);

// Bytes with the given content type.
HttpResponse bytesResponse(int status, std::string_view contentType, std::string bytes);

// A file's content with the given content type (photos, thumbnails, previews).
HttpResponse fileResponse(int status, std::string_view contentType, OpenFile file);

}  // namespace quorvel
