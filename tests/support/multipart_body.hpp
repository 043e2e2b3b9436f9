/*
 * Builds multipart/form-data uploads for HttpTestClient: multipartBody joins the parts with the
 * boundary that multipartHeaders announces, so a request needs both.
 */
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/http_test_client.hpp"

namespace quorvel::test {

// One part of a hand-built multipart body: header lines as sent, then the content.
struct FormPart {
    // Without line ends: multipartBody adds a CRLF to each.
    std::vector<std::string> headerLines;
    std::string content;
};

inline constexpr std::string_view formBoundary = "dart-http-boundary-9Fq2xT";

inline FormPart filePart(std::string bytes, const std::string& fileName = "IMG_0042.JPG",
                         const std::string& contentType = "image/jpeg") {
    // The name goes in unescaped, so a quote in it would end the filename early.
    return {{"content-type: " + contentType,
             "content-disposition: form-data; name=\"file\"; filename=\"" + fileName + "\""},
            std::move(bytes)};
}

inline std::string multipartBody(const std::vector<FormPart>& parts) {
    std::string body;
    for (const auto& part : parts) {
        body.append("--").append(formBoundary).append("\r\n");
        for (const auto& line : part.headerLines) {
            body.append(line).append("\r\n");
        }
        // The empty line ends the headers, even when there are none; the CRLF after the content
        // belongs to the next delimiter, not to the content.
        body.append("\r\n").append(part.content).append("\r\n");
    }
    // With no parts, this closing delimiter is the whole body.
    body.append("--").append(formBoundary).append("--\r\n");
    return body;
}

inline HttpTestClient::Headers multipartHeaders() {
    return {{"Content-Type", "multipart/form-data; boundary=" + std::string(formBoundary)}};
}

}  // namespace quorvel::test
