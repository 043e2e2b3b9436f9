#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel {

// One part of a multipart body: its headers (names lowercased, values trimmed, in order) and its content,
// a view into the body handed to the reader.
struct MultipartPart {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string_view content;

    // The value of the first header of that name (lowercase), or none.
    [[nodiscard]] const std::string* header(std::string_view lowercaseName) const;
};

// Reads a multipart body (RFC 2046 framing, as HTML forms and mobile HTTP clients send uploads) that is
// held whole in memory, part after part. Contents are views into the body: no byte of a file is copied.
//
// The reader is strict: a body that does not follow the framing exactly (no boundary line, a boundary
// line followed by anything but CRLF or "--", header lines without CR before LF, a header line without a
// colon, a header block larger than maxHeaderBlockBytes, a body that ends before the closing boundary)
// is refused with InvalidArgumentError and a message saying what is wrong. A preamble before the first
// boundary and an epilogue after the closing one are ignored, as the RFC says.
class MultipartFormDataReader {
  public:
    static constexpr std::size_t maxHeaderBlockBytes = 16 * 1024;
    static constexpr std::size_t maxBoundaryLength = 70;

    // The boundary of a Content-Type value whose main type is "multipart" (any subtype, any letter case)
    // and that carries a non-empty "boundary" parameter (token or quoted string); none otherwise.
    static std::optional<std::string> boundaryOf(std::string_view contentType);

    // A form's file part: its content-disposition holds the text "filename=" (letter case counting).
    static bool isFilePart(const MultipartPart& part);

    // The file name of a content-disposition text: at the first "filename=" that is followed by one, the
    // characters after it, without an opening double quote, up to the next double quote, semicolon or the
    // end of the text. Nothing is decoded (no percent-decoding, no filename*= form). None when no
    // "filename=" is followed by at least one such character (an empty quoted name, say).
    static std::optional<std::string_view> fileNameOf(std::string_view contentDisposition);

    // Throws InvalidArgumentError when the boundary is empty, longer than 70 characters, or holds a CR
    // or LF. body must outlive the reader and the parts it gives.
    MultipartFormDataReader(std::string_view body, std::string_view boundary);

    // The next part, or none once the closing boundary has been read. Throws InvalidArgumentError.
    std::optional<MultipartPart> next();

  private:
    [[noreturn]] static void _fail(std::string_view what);
    // Reads what follows a boundary: "--" ends the body, otherwise optional blanks and CRLF.
    bool _readBoundaryLineEnd();
    void _readHeaders(MultipartPart& part);

    std::string_view _body;
    std::string _delimiter;  // CRLF "--" boundary
    std::size_t _pos{0};
    bool _started{false};
    bool _finished{false};
};

}  // namespace quorvel
