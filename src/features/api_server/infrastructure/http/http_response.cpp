/*
 * Builds the HttpResponse values that route handlers give back. The JSON overloads chain down to
 * the one that takes finished text, which picks the content type from the bytes themselves, while
 * text and HTML answers go through bytesResponse. A file answer carries an open file in place of a
 * body.
 */
#include "src/features/api_server/infrastructure/http/http_response.hpp"

#include "src/features/api_server/domain/entities/error_entity.hpp"

namespace quorvel {

bool isAscii(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass as ASCII without
        // the cast.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

HttpResponse jsonResponse(int status, std::string jsonText) {
    HttpResponse response;
    response.status = status;
    // This has to read jsonText before the move into the body below empties it.
    response.headers.emplace_back("Content-Type",
                                  std::string(isAscii(jsonText) ? jsonContentType : jsonContentTypeUtf8));
    response.body = std::move(jsonText);
    return response;
}

HttpResponse jsonResponse(int status, const Json& json) {
    return jsonResponse(status, toJsonText(json));
}

HttpResponse jsonErrorResponse(int status, ApiErrorCode code, const std::string& message) {
    return jsonResponse(status, errorResponseJson(code, message));
}

HttpResponse textResponse(int status, std::string text) {
    return bytesResponse(status, plainTextContentType, std::move(text));
}

HttpResponse htmlResponse(int status, std::string html) {
    return bytesResponse(status, "text/html; charset=utf-8", std::move(html));
}

HttpResponse emptyResponse(int status) {
    HttpResponse response;
    response.status = status;
    return response;
}

HttpResponse bytesResponse(int status, std::string_view contentType, std::string bytes) {
    HttpResponse response;
    response.status = status;
    response.headers.emplace_back("Content-Type", std::string(contentType));
    response.body = std::move(bytes);
    return response;
}

HttpResponse fileResponse(int status, std::string_view contentType, OpenFile file) {
    HttpResponse response;
    response.status = status;
    response.headers.emplace_back("Content-Type", std::string(contentType));
    // Shared ownership lets copies of the response use one open file, which lives until the last
    // of them is gone.
    response.file = std::make_shared<const OpenFile>(std::move(file));
    return response;
}

}  // namespace quorvel
