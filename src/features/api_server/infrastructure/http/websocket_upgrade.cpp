/*
 * Decides whether an HTTP request may become a WebSocket and builds the refusal page when it may
 * not. The refusal check runs from the general to the particular: first whether the request is an
 * upgrade at all, then the HTTP version, the Host header, the WebSocket version and the key. The
 * first failed check decides the answer, and an empty optional means that none failed. Nothing is
 * kept between calls.
 */
#include "src/features/api_server/infrastructure/http/websocket_upgrade.hpp"

#include <string>

#include "src/core/util/text.hpp"

namespace quorvel {
namespace {

// Whether a comma-separated header value holds the token, letter case ignored.
bool hasToken(std::string_view value, std::string_view token) {
    while (!value.empty()) {
        // Without a comma, find() gives npos and substr(0, npos) takes the whole rest.
        // "keep-alive, Upgrade" is compared as "keep-alive", then as "Upgrade" once the space is
        // trimmed.
        const std::size_t comma = value.find(',');
        if (equalsIgnoringAsciiCase(trimAscii(value.substr(0, comma)), token)) {
            return true;
        }
        // Needed to end the loop: npos + 1 wraps to 0, so the same value would be examined
        // forever.
        if (comma == std::string_view::npos) {
            break;
        }
        value = value.substr(comma + 1);
    }
    return false;
}

// A Sec-WebSocket-Key must be the base64 form of 16 bytes: 22 characters of the alphabet and "==".
bool isValidKey(std::string_view key) {
    key = trimAscii(key);
    // 16 bytes are 128 bits, and at 6 bits per character they need 22 characters; the padding
    // brings that to 24.
    if (key.size() != 24 || !key.ends_with("==")) {
        return false;
    }
    for (const char c : key.substr(0, 22)) {
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '+' || c == '/';
        if (!alphabet) {
            return false;
        }
    }
    return true;
}

// Title and text go into the page as they are, so they must already be valid HTML; the callers
// here pass fixed strings.
HttpResponse page(int status, const std::string& title, const std::string& text) {
    return htmlResponse(status, "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head><body><h1>" +
                                    title + "</h1><p>" + text + "</p></body></html>\n");
}

HttpResponse notAnUpgrade() {
    return page(404, "404 Not Found", "Only WebSocket connections are supported.");
}

HttpResponse badUpgrade(const std::string& reason) {
    return page(400, "400 Bad Request", "Invalid WebSocket upgrade request: " + reason);
}

}  // namespace

bool asksForWebSocket(const HttpRequest& request) {
    const auto upgrade = request.header("Upgrade");
    return upgrade && hasToken(*upgrade, "websocket");
}

std::optional<HttpResponse> webSocketUpgradeRefusal(const HttpRequest& request) {
    const auto connection = request.header("Connection");
    if (request.method != "GET" || !connection || !hasToken(*connection, "upgrade") ||
        !asksForWebSocket(request)) {
        return notAnUpgrade();
    }
    // The version is major * 10 + minor, so 11 stands for HTTP/1.1.
    if (request.version != 11) {
        return badUpgrade("HTTP/1.1 is required.");
    }
    if (!request.header("Host")) {
        return badUpgrade("missing Host header.");
    }
    const auto version = request.header("Sec-WebSocket-Version");
    if (!version) {
        return badUpgrade("missing Sec-WebSocket-Version header.");
    }
    if (trimAscii(*version) != "13") {
        HttpResponse response = badUpgrade("unsupported WebSocket version.");
        // Tells the client which version to retry with.
        response.setHeader("Sec-WebSocket-Version", "13");
        return response;
    }
    const auto key = request.header("Sec-WebSocket-Key");
    if (!key) {
        return badUpgrade("missing Sec-WebSocket-Key header.");
    }
    if (!isValidKey(*key)) {
        return badUpgrade("malformed Sec-WebSocket-Key header.");
    }
    return std::nullopt;
}

}  // namespace quorvel
