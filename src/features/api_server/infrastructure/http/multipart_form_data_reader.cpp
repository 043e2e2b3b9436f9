/*
 * Parses a multipart body as a state machine fed in pieces of any size. read() appends to _buffer,
 * and _process runs the step of the current state until one lacks bytes; finish() runs the same
 * steps with atEnd set, which turns a lack of bytes into a refusal. The states go from the
 * preamble to the end of a boundary line, then headers, content and the next boundary line, until
 * a closing boundary leads to the epilogue. Bytes before _bufferStart are already read, and every
 * step looks at the buffer from there on.
 */
#include "src/features/api_server/infrastructure/http/multipart_form_data_reader.hpp"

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
    // The ranges are spelled out so that the result does not depend on the locale.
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

// The comparison is exact, which works because _readHeaderLine stores names in lower case. The
// pointer refers into headers and is valid only while that vector stays unchanged.
const std::string* MultipartPart::header(std::string_view lowercaseName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowercaseName) {
            return &value;
        }
    }
    return nullptr;
}

// Goes through the parameters from left to right, so a semicolon inside a quoted value does not
// split it: multipart/form-data; charset=x; boundary="a;b" gives a;b. The first boundary parameter
// decides, and an empty one gives none even if another follows.
std::optional<std::string> MultipartFormDataReader::boundaryOf(std::string_view contentType) {
    const std::size_t semicolon = contentType.find(';');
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
                    // A backslash makes the next character literal, so an escaped quote does not
                    // end the value.
                    if (rest[i] == '\\' && i + 1 < rest.size()) {
                        ++i;
                    }
                    value += rest[i];
                }
                // Without a closing quote i ends at rest.size(), and i + 1 would make substr
                // throw; the minimum leaves an empty rest instead.
                rest = rest.substr(std::min(i + 1, rest.size()));
            } else {
                const std::size_t end = rest.find(';');
                value = std::string(trimAscii(rest.substr(0, end)));
                rest = rest.substr(end == std::string_view::npos ? rest.size() : end);
            }
        }
        if (name == "boundary") {
            if (value.empty()) {
                return std::nullopt;
            }
            return value;
        }
        // Anything left before the next semicolon is passed over, such as text after a quoted
        // value or a parameter without "=".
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
    // An empty name moves the search on to the next key: filename=""; filename=a.png gives a.png.
    // The returned view points into the caller's text.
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

// The delimiter includes the CRLF in front of a boundary line, so that this CRLF is never reported
// as content. For the boundary abc it is 7 bytes long: CR, LF, two dashes and abc.
MultipartFormDataReader::MultipartFormDataReader(std::string_view boundary, Receiver& receiver)
    : _receiver(receiver), _delimiter("\r\n--") {
    if (boundary.empty() || boundary.size() > maxBoundaryLength ||
        boundary.find_first_of(crlf) != std::string_view::npos) {
        _state = State::failed;
        throw InvalidArgumentError("Malformed multipart body: invalid boundary");
    }
    _delimiter += boundary;
}

// Does not return, so the steps can call it in mid-check without a return after it. The failed
// state makes later calls of read() and finish() throw as well.
void MultipartFormDataReader::_fail(std::string_view what) {
    _state = State::failed;
    _buffer.clear();
    _bufferStart = 0;
    throw InvalidArgumentError("Malformed multipart body: " + std::string(what));
}

void MultipartFormDataReader::read(std::string_view piece) {
    if (_state == State::failed) {
        throw InvalidArgumentError("Malformed multipart body: read after a refusal");
    }
    if (_state == State::epilogue) {
        return;
    }
    // Read bytes are erased here, once per piece, and not in _consume, so a piece with many header
    // lines or small parts does not shift the buffer for each of them.
    if (_bufferStart > 0) {
        _buffer.erase(0, _bufferStart);
        _bufferStart = 0;
    }
    _buffer.append(piece);
    _process(false);
}

// Returns normally only from the epilogue state: with atEnd set, every other step either moves on
// or calls _fail.
void MultipartFormDataReader::finish() {
    if (_state == State::failed) {
        throw InvalidArgumentError("Malformed multipart body: read after a refusal");
    }
    _process(true);
}

// Moves the start mark and leaves the bytes in place, except that a buffer read to its end is
// cleared. Views into the buffer must therefore not be used after this call.
void MultipartFormDataReader::_consume(std::size_t bytes) {
    _bufferStart += bytes;
    if (_bufferStart == _buffer.size()) {
        _buffer.clear();
        _bufferStart = 0;
    }
}

// A step returns true when it has changed the state or taken a header line, so one piece holding
// several parts is worked off in a single call. False means that only more input can help.
void MultipartFormDataReader::_process(bool atEnd) {
    for (;;) {
        bool progressed = false;
        switch (_state) {
            case State::preamble:
                progressed = _readPreamble(atEnd);
                break;
            case State::boundaryLineEnd:
                progressed = _readBoundaryLineEnd(atEnd);
                break;
            case State::headers:
                progressed = _readHeaderLine(atEnd);
                break;
            case State::content:
                progressed = _readContent(atEnd);
                break;
            case State::epilogue:
                _buffer.clear();
                _bufferStart = 0;
                return;
            case State::failed:
                return;
        }
        if (!progressed) {
            return;
        }
    }
}

bool MultipartFormDataReader::_readPreamble(bool atEnd) {
    const std::string_view buffer = std::string_view(_buffer).substr(_bufferStart);
    // A boundary at the very start of the body has no CRLF in front of it, so it is compared
    // without the delimiter's first two bytes.
    const std::string_view dashBoundary = std::string_view(_delimiter).substr(crlf.size());
    if (_atBodyStart) {
        // The bytes so far agree with the boundary but are too few to decide, so the step waits
        // with _atBodyStart still set.
        if (buffer.size() < dashBoundary.size() && dashBoundary.starts_with(buffer) && !atEnd) {
            return false;
        }
        // From here on only a boundary with a CRLF in front of it counts.
        _atBodyStart = false;
        if (buffer.starts_with(dashBoundary)) {
            _consume(dashBoundary.size());
            _state = State::boundaryLineEnd;
            return true;
        }
    }
    const std::size_t first = buffer.find(_delimiter);
    if (first == std::string_view::npos) {
        if (atEnd) {
            _fail("no boundary line found");
        }
        // Only the bytes that may begin a boundary line are kept.
        if (buffer.size() >= _delimiter.size()) {
            // With a 7-byte delimiter and 20 bytes that do not contain it, 14 are dropped and 6
            // kept, since a delimiter may have begun in those last 6.
            _consume(buffer.size() - (_delimiter.size() - 1));
        }
        return false;
    }
    _consume(first + _delimiter.size());
    _state = State::boundaryLineEnd;
    return true;
}

// Decides whether the boundary just read closes the body or opens another part. Nothing is
// consumed before that is certain, so a call that returns false is simply repeated from the same
// place with more bytes.
bool MultipartFormDataReader::_readBoundaryLineEnd(bool atEnd) {
    std::string_view rest = std::string_view(_buffer).substr(_bufferStart);
    if (rest.starts_with("--")) {
        _state = State::epilogue;  // the closing boundary; whatever follows is the epilogue
        return true;
    }
    // A single byte may be the first dash of "--" or the CR of a line end.
    if (rest.size() < 2 && !atEnd) {
        return false;
    }
    // Spaces and tabs between the boundary and its CRLF are accepted; they are consumed together
    // with the CRLF below.
    const std::size_t blanks = rest.size() - skipBlanks(rest).size();
    rest.remove_prefix(blanks);
    if (rest.empty() && !atEnd) {
        return false;
    }
    // Holds for a lone CR, whose LF may come with the next piece, and at the end of the body also
    // for no bytes at all.
    if (rest.size() < crlf.size() && crlf.starts_with(rest)) {
        if (!atEnd) {
            return false;
        }
        _fail("the body ends before the closing boundary");
    }
    if (!rest.starts_with(crlf)) {
        _fail("a boundary line does not end with CRLF");
    }
    _consume(blanks + crlf.size());
    _state = State::headers;
    _headerBlockBytes = 0;
    _part = MultipartPart{};
    return true;
}

bool MultipartFormDataReader::_readHeaderLine(bool atEnd) {
    const std::string_view buffer = std::string_view(_buffer).substr(_bufferStart);
    // Cannot underflow: a line feed is only looked for within the allowed bytes, so a line never
    // takes more than remains. The limit also works the same however the body is cut into pieces.
    const std::size_t allowed = maxHeaderBlockBytes - _headerBlockBytes;
    const std::size_t lineFeed = buffer.substr(0, allowed).find('\n');
    if (lineFeed == std::string_view::npos) {
        if (buffer.size() >= allowed) {
            _fail("the part headers are larger than 16 KiB");
        }
        if (atEnd) {
            _fail("the body ends inside the part headers");
        }
        return false;
    }
    // The test for 0 comes first because there is no byte before the line feed to look at then.
    if (lineFeed == 0 || buffer[lineFeed - 1] != '\r') {
        _fail("a header line ends without CR");
    }
    const std::string_view line = buffer.substr(0, lineFeed - 1);
    if (line.empty()) {
        // The blank line that ends the headers. Its CRLF stays in the buffer: it may be the one in front
        // of the next boundary, when the content is empty.
        _contentSkip = crlf.size();
        // The state changes before the receiver is called, and the part is moved out, so _part is
        // given a fresh value afterwards.
        _state = State::content;
        _receiver.onPartBegin(std::move(_part));
        _part = MultipartPart{};
        return true;
    }
    if (line.find('\r') != std::string_view::npos) {
        _fail("a header line holds a bare CR");
    }
    // The continuation is joined with one space: a value "b" followed by the line "  c" becomes "b
    // c".
    if (isBlank(line.front())) {  // a folded continuation of the previous header
        if (_part.headers.empty()) {
            _fail("the part headers start with a continuation line");
        }
        _part.headers.back().second += ' ';
        _part.headers.back().second += trimAscii(line);
    } else {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            _fail("a header line has no name and colon");
        }
        const std::string_view name = line.substr(0, colon);
        // This also refuses a blank between the name and the colon, as a space is not a token
        // character.
        for (const char c : name) {
            if (!isTokenChar(c)) {
                _fail("a header name holds a character that is not allowed");
            }
        }
        _part.headers.emplace_back(toLowerAscii(name), std::string(trimAscii(line.substr(colon + 1))));
    }
    // The line's CRLF counts towards the limit: "A: b" adds 6 bytes.
    _headerBlockBytes += lineFeed + 1;
    _consume(lineFeed + 1);
    return true;
}

// Hands on content as soon as it cannot be part of a delimiter. The receiver gets views into
// _buffer, so each call to it comes before the _consume that may clear those bytes.
bool MultipartFormDataReader::_readContent(bool atEnd) {
    const std::string_view buffer = std::string_view(_buffer).substr(_bufferStart);
    const std::size_t delimiter = buffer.find(_delimiter);
    if (delimiter != std::string_view::npos) {
        // For CRLF, hi and the delimiter, the delimiter is found at 4 and the 2 bytes from
        // position 2 are content. If it is found at 0, it shares the blank line's CRLF, and the
        // part ends without any content call.
        if (delimiter > _contentSkip) {
            _receiver.onPartContent(buffer.substr(_contentSkip, delimiter - _contentSkip));
        }
        _contentSkip = 0;
        _consume(delimiter + _delimiter.size());
        _state = State::boundaryLineEnd;
        _receiver.onPartEnd();
        return true;
    }
    if (atEnd) {
        _fail("the body ends before the closing boundary");
    }
    // Everything but what may begin the next boundary line is content.
    if (buffer.size() >= _delimiter.size()) {
        // With a 7-byte delimiter, a buffer of the blank line's CRLF and 10 content bytes gives 12
        // - 6 = 6: the 4 bytes from position 2 are handed on and the last 6 wait.
        const std::size_t safeEnd = buffer.size() - (_delimiter.size() - 1);
        // Otherwise nothing is consumed, which keeps the blank line's CRLF in the buffer and
        // _contentSkip true to it.
        if (safeEnd > _contentSkip) {
            _receiver.onPartContent(buffer.substr(_contentSkip, safeEnd - _contentSkip));
            _contentSkip = 0;
            _consume(safeEnd);
        }
    }
    return false;
}

}  // namespace quorvel
