/*
 * Splits an in-memory multipart body into parts, and picks the boundary and file names out of
 * header text. A caller gets the boundary from boundaryOf, builds a reader with it and calls
 * next() until it gives none. Between calls _pos stands just behind the last boundary found, so a
 * call first reads the end of that line, then the headers, then looks for the delimiter that ends
 * the content. Framing errors leave through _fail as exceptions.
 */
#include "src/features/api_server/application/http/multipart_form_data_reader.hpp"

#include "src/core/errors/invalid_argument_error.hpp"
#include "src/core/util/text.hpp"

namespace quorvel {
namespace {

constexpr std::string_view crlf = "\r\n";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// RFC 7230 token characters, for header names and parameter names.
bool isTokenChar(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view skipBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    return text.substr(i);
}

}  // namespace

// The pointer leads into headers, so it holds only as long as that vector is neither changed nor
// destroyed.
const std::string* MultipartPart::header(std::string_view lowercaseName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowercaseName) {
            return &value;
        }
    }
    return nullptr;
}

std::optional<std::string> MultipartFormDataReader::boundaryOf(std::string_view contentType) {
    const std::size_t semicolon = contentType.find(';');
    // Without a semicolon the count is npos and the whole text is the media type.
    const std::string mediaType = toLowerAscii(trimAscii(contentType.substr(0, semicolon)));
    const std::size_t slash = mediaType.find('/');
    if (slash == std::string::npos || mediaType.substr(0, slash) != "multipart" ||
        slash + 1 == mediaType.size()) {
        return std::nullopt;
    }
    if (semicolon == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = contentType.substr(semicolon + 1);
    while (!rest.empty()) {
        rest = skipBlanks(rest);
        std::size_t nameEnd = 0;
        while (nameEnd < rest.size() && isTokenChar(rest[nameEnd])) {
            ++nameEnd;
        }
        const std::string name = toLowerAscii(rest.substr(0, nameEnd));
        rest = skipBlanks(rest.substr(nameEnd));
        std::string value;
        if (!rest.empty() && rest.front() == '=') {
            rest = skipBlanks(rest.substr(1));
            if (!rest.empty() && rest.front() == '"') {
                std::size_t i = 1;
                for (; i < rest.size() && rest[i] != '"'; ++i) {
                    // A backslash makes the next character literal, so "a\"b" in quotes gives a"b
                    // and the inner quote does not end the value.
                    if (rest[i] == '\\' && i + 1 < rest.size()) {
                        ++i;
                    }
                    value += rest[i];
                }
                // i stands on the closing quote, or at the end when the quote is never closed; the
                // minimum keeps substr from being asked for a start past the end, which would
                // throw.
                rest = rest.substr(std::min(i + 1, rest.size()));
            } else {
                const std::size_t end = rest.find(';');
                value = std::string(trimAscii(rest.substr(0, end)));
                // The semicolon itself stays in rest, because the search below needs it to find
                // the next parameter.
                rest = rest.substr(end == std::string_view::npos ? rest.size() : end);
            }
        }
        if (name == "boundary") {
            if (value.empty()) {
                return std::nullopt;
            }
            return value;
        }
        const std::size_t next = rest.find(';');
        if (next == std::string_view::npos) {
            break;
        }
        rest = rest.substr(next + 1);
    }
    return std::nullopt;
}

bool MultipartFormDataReader::isFilePart(const MultipartPart& part) {
    const std::string* disposition = part.header("content-disposition");
    return disposition != nullptr && disposition->find("filename=") != std::string::npos;
}

std::optional<std::string_view> MultipartFormDataReader::fileNameOf(std::string_view contentDisposition) {
    constexpr std::string_view key = "filename=";
    // An empty name moves the search on: filename=""; filename=b.png gives b.png.
    for (std::size_t at = contentDisposition.find(key); at != std::string_view::npos;
         at = contentDisposition.find(key, at + 1)) {
        std::string_view rest = contentDisposition.substr(at + key.size());
        if (rest.starts_with('"')) {
            rest.remove_prefix(1);
        }
        const std::string_view name = rest.substr(0, rest.find_first_of("\";"));
        if (!name.empty()) {
            return name;
        }
    }
    return std::nullopt;
}

MultipartFormDataReader::MultipartFormDataReader(std::string_view body, std::string_view boundary)
    : _body(body), _delimiter("\r\n--") {
    if (boundary.empty() || boundary.size() > maxBoundaryLength ||
        boundary.find_first_of(crlf) != std::string_view::npos) {
        _fail("invalid boundary");
    }
    // The CRLF is part of the delimiter, so inside the body a boundary counts only at the start of
    // a line.
    _delimiter += boundary;
}

void MultipartFormDataReader::_fail(std::string_view what) {
    throw InvalidArgumentError("Malformed multipart body: " + std::string(what));
}

// Expects _pos just behind a boundary. It moves _pos to the first header line and gives true, or
// sets _finished and gives false.
bool MultipartFormDataReader::_readBoundaryLineEnd() {
    std::string_view rest = _body.substr(_pos);
    if (rest.starts_with("--")) {
        _finished = true;  // the closing boundary; whatever follows is the epilogue
        return false;
    }
    const std::size_t blanks = rest.size() - skipBlanks(rest).size();
    rest.remove_prefix(blanks);
    // An empty rest or a lone CR is the beginning of a CRLF that was cut off, so it is reported as
    // a body that ends early and not as a wrong line end.
    if (rest.size() < crlf.size() && crlf.starts_with(rest)) {
        _fail("the body ends before the closing boundary");
    }
    if (!rest.starts_with(crlf)) {
        _fail("a boundary line does not end with CRLF");
    }
    _pos += blanks + crlf.size();
    return true;
}

void MultipartFormDataReader::_readHeaders(MultipartPart& part) {
    const std::size_t blockStart = _pos;
    while (true) {
        // The limit counts from the start of the block, not of the line, so many short headers
        // cannot add up to more than maxHeaderBlockBytes.
        const std::size_t limit = blockStart + maxHeaderBlockBytes;
        const std::size_t lineFeed = _body.substr(0, limit).find('\n', _pos);
        if (lineFeed == std::string_view::npos) {
            // No line feed below the limit has two causes: the body reaches the limit, so the
            // block is too large, or the body stops before it.
            if (_body.size() >= limit) {
                _fail("the part headers are larger than 16 KiB");
            }
            _fail("the body ends inside the part headers");
        }
        // The first test also keeps the length lineFeed - 1 - _pos below from wrapping round to a
        // huge number.
        if (lineFeed == _pos || _body[lineFeed - 1] != '\r') {
            _fail("a header line ends without CR");
        }
        const std::string_view line = _body.substr(_pos, lineFeed - 1 - _pos);
        _pos = lineFeed + 1;
        if (line.empty()) {
            return;  // the blank line that ends the headers
        }
        if (line.find('\r') != std::string_view::npos) {
            _fail("a header line holds a bare CR");
        }
        if (isBlank(line.front())) {  // a folded continuation of the previous header
            if (part.headers.empty()) {
                _fail("the part headers start with a continuation line");
            }
            // The line break and the blanks around it become one space: "x: a" followed by "  b"
            // gives the value "a b".
            part.headers.back().second += ' ';
            part.headers.back().second += trimAscii(line);
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            _fail("a header line has no name and colon");
        }
        const std::string_view name = line.substr(0, colon);
        // A blank is no token character, so "Name : value" is refused as well.
        for (const char c : name) {
            if (!isTokenChar(c)) {
                _fail("a header name holds a character that is not allowed");
            }
        }
        part.headers.emplace_back(toLowerAscii(name), std::string(trimAscii(line.substr(colon + 1))));
    }
}

std::optional<MultipartPart> MultipartFormDataReader::next() {
    if (_finished) {
        return std::nullopt;
    }
    // The delimiter without its CRLF: a body may open with the boundary, and then no line break
    // stands in front of it.
    const std::string_view dashBoundary = std::string_view(_delimiter).substr(crlf.size());
    if (!_started) {
        _started = true;
        if (_body.starts_with(dashBoundary)) {
            _pos = dashBoundary.size();
        } else {
            const std::size_t first = _body.find(_delimiter);
            if (first == std::string_view::npos) {
                _fail("no boundary line found");
            }
            _pos = first + _delimiter.size();
        }
    }
    if (!_readBoundaryLineEnd()) {
        return std::nullopt;
    }

    MultipartPart part;
    _readHeaders(part);
    // The CRLF that ended the headers may be the one in front of the next boundary (an empty content).
    const std::size_t contentStart = _pos;
    // Going back two bytes cannot wrap, since the headers just read ended with CRLF. With
    // contentStart 100, a delimiter found at 98 shares that CRLF and leaves the content empty; one
    // at 150 gives 50 bytes.
    const std::size_t delimiter = _body.find(_delimiter, contentStart - crlf.size());
    if (delimiter == std::string_view::npos) {
        _fail("the body ends before the closing boundary");
    }
    if (delimiter > contentStart) {
        part.content = _body.substr(contentStart, delimiter - contentStart);
    }
    // What follows this boundary is read by the next call, so a part is handed out before a bad
    // ending of its boundary line is reported.
    _pos = delimiter + _delimiter.size();
    return part;
}

}  // namespace quorvel
