#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel {

// The headers of one part of a multipart body: names lowercased, values trimmed, in order.
struct MultipartPart {
    std::vector<std::pair<std::string, std::string>> headers;

    // The value of the first header of that name (lowercase), or none.
    [[nodiscard]] const std::string* header(std::string_view lowercaseName) const;
};

// Reads a multipart body (RFC 2046 framing, as HTML forms and mobile HTTP clients send uploads) as it
// arrives, piece by piece, and tells its receiver where each part begins (with its headers), what its
// content is (in as many pieces as it takes) and where it ends. Whatever the body's size, it holds at most
// one part's header block (16 KiB) and a boundary's length of bytes.
//
// The reader is strict: a body that does not follow the framing exactly (no boundary line, a boundary
// line followed by anything but CRLF or "--", header lines without CR before LF, a header line without a
// colon, a header block larger than maxHeaderBlockBytes, a body that ends before the closing boundary)
// is refused with InvalidArgumentError and a message saying what is wrong. A preamble before the first
// boundary and an epilogue after the closing one are ignored, as the RFC says. After a refusal the reader
// takes nothing more.
class MultipartFormDataReader {
  public:
    static constexpr std::size_t maxHeaderBlockBytes = 16 * 1024;
    static constexpr std::size_t maxBoundaryLength = 70;

    class Receiver {
      public:
        virtual ~Receiver() = default;
        virtual void onPartBegin(MultipartPart part) = 0;
        // A piece of the current part's content (never empty).
        virtual void onPartContent(std::string_view bytes) = 0;
        virtual void onPartEnd() = 0;
    };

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
    // or LF. The receiver must outlive the reader.
    MultipartFormDataReader(std::string_view boundary, Receiver& receiver);

    // The next piece of the body. Throws InvalidArgumentError (and what the receiver throws).
    void read(std::string_view piece);

    // The body has ended: throws InvalidArgumentError unless the closing boundary was read.
    void finish();

  private:
    enum class State { preamble, boundaryLineEnd, headers, content, epilogue, failed };

    [[noreturn]] void _fail(std::string_view what);
    // Each returns false when it needs more bytes than the buffer holds.
    bool _readPreamble(bool atEnd);
    bool _readBoundaryLineEnd(bool atEnd);
    bool _readHeaderLine(bool atEnd);
    bool _readContent(bool atEnd);
    void _process(bool atEnd);
    void _consume(std::size_t bytes);

    Receiver& _receiver;
    std::string _delimiter;  // CRLF "--" boundary
    std::string _buffer;     // received and not yet read
    std::size_t _bufferStart{0};
    State _state{State::preamble};
    bool _atBodyStart{true};
    std::size_t _headerBlockBytes{0};
    MultipartPart _part;
    // Bytes at the buffer's start that belong to the blank line ending the headers: they may also be the
    // CRLF in front of the next boundary (an empty content), but are never content.
    std::size_t _contentSkip{0};
};

}  // namespace quorvel
