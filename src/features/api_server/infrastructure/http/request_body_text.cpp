/*
 * Turns a request body into UTF-8 text according to the charset of its Content-Type. charsetOf
 * extracts the name in lower case, the two name lists sort it, and readBodyAsText then converts
 * Latin-1, checks ASCII or checks UTF-8. Only Latin-1 changes the bytes; the other two return the
 * body as it came or throw.
 */
#include "src/features/api_server/infrastructure/http/request_body_text.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "src/core/errors/invalid_argument_error.hpp"
#include "src/core/util/percent_decoding.hpp"
#include "src/core/util/text.hpp"

namespace quorvel {

namespace {

// The charset parameter of a Content-Type value, lowercased, or none.
std::optional<std::string> charsetOf(std::string_view contentType) {
    std::size_t start = contentType.find(';');
    while (start != std::string_view::npos) {
        const std::size_t end = contentType.find(';', start + 1);
        // For the last parameter end is npos, and the resulting huge length is cut by substr to
        // what remains.
        const std::string_view parameter = trimAscii(contentType.substr(start + 1, end - start - 1));
        const std::size_t equals = parameter.find('=');
        if (equals != std::string_view::npos &&
            toLowerAscii(trimAscii(parameter.substr(0, equals))) == "charset") {
            std::string_view value = trimAscii(parameter.substr(equals + 1));
            // The size test keeps a lone quote from counting as both the opening and the closing
            // one, where size() - 2 would wrap around.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            // The first charset parameter decides: text/plain; Charset="UTF-8" gives utf-8.
            return toLowerAscii(value);
        }
        start = end;
    }
    return std::nullopt;
}

// The entries must be in lower case, as charsetOf lowercases the name and the comparison is exact.
bool isLatin1Name(std::string_view name) {
    constexpr std::array<std::string_view, 9> names = {"iso-8859-1", "iso_8859-1",  "latin1",
                                                       "l1",         "iso-ir-100",  "ibm819",
                                                       "cp819",      "csisolatin1", "iso_8859-1:1987"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isAsciiName(std::string_view name) {
    constexpr std::array<std::string_view, 11> names = {
        "us-ascii",  "ascii", "iso-ir-6", "ansi_x3.4-1968", "ansi_x3.4-1986", "iso_646.irv:1991",
        "iso646-us", "us",    "ibm367",   "cp367",          "csascii"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string readBodyAsText(const HttpRequest& request) {
    const auto contentType = request.header("Content-Type");
    const auto charset = contentType ? charsetOf(*contentType) : std::nullopt;
    const std::string& body = request.body;
    if (charset && isLatin1Name(*charset)) {
        std::string text;
        text.reserve(body.size());
        for (const char c : body) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80) {
                text += c;
            } else {
                // Latin-1 byte values equal their code points, so two UTF-8 bytes are enough and
                // no input can fail: 0xE9 becomes 0xC3 0xA9.
                text += static_cast<char>(0xC0 | (byte >> 6));
                text += static_cast<char>(0x80 | (byte & 0x3F));
            }
        }
        return text;
    }
    if (charset && isAsciiName(*charset)) {
        if (std::any_of(body.begin(), body.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            throw InvalidArgumentError("The request body is not US-ASCII text");
        }
        return body;
    }
    // A charset found in neither list ends up here too, so its body passes only if the bytes
    // happen to be valid UTF-8.
    if (!isValidUtf8(body)) {
        throw InvalidArgumentError("The request body is not UTF-8 text");
    }
    return body;
}

}  // namespace quorvel
