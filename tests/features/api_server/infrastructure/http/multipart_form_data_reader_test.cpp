/*
 * Feeds multipart bodies to MultipartFormDataReader and checks the parts, contents and errors that
 * come out. A Receiver gets one begin call, any number of content calls and one end call for each
 * part, and finish() must follow the last read(), since that is where a body cut short can be
 * noticed. Most bodies pass through readAll or readError, which repeat the reading with several
 * piece sizes and demand the same outcome each time. The remaining tests cover the static helpers
 * that pick the boundary and the file name out of header values.
 */
#include "src/features/api_server/infrastructure/http/multipart_form_data_reader.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/errors/invalid_argument_error.hpp"

namespace quorvel {
namespace {

constexpr std::string_view boundary = "dart-http-boundary-Zx3";

// A part as read: its headers and its whole content.
struct ReadPart : MultipartPart {
    std::string content;
};

// Records the parts and checks the order of calls on the way: _open is true between a begin and
// its end, so nested parts, content outside a part or a second end all fail.
class Collector final : public MultipartFormDataReader::Receiver {
  public:
    void onPartBegin(MultipartPart part) override {
        EXPECT_FALSE(_open);
        _open = true;
        parts.push_back(ReadPart{std::move(part), {}});
    }
    void onPartContent(std::string_view bytes) override {
        EXPECT_TRUE(_open);
        // An empty content is told by a begin followed directly by an end, not by a call with no
        // bytes.
        EXPECT_FALSE(bytes.empty());
        // One content may arrive over many calls, so the bytes are appended and not assigned.
        parts.back().content += bytes;
    }
    void onPartEnd() override {
        EXPECT_TRUE(_open);
        _open = false;
    }

    std::vector<ReadPart> parts;

  private:
    bool _open{false};
};

// Reads the body in pieces of pieceSize bytes (0: whole).
std::vector<ReadPart> readInPieces(std::string_view body, std::size_t pieceSize, std::string_view b) {
    // Declared before the reader so that it is destroyed after it, as the reader calls into it.
    Collector collector;
    MultipartFormDataReader reader(b, collector);
    if (pieceSize == 0) {
        reader.read(body);
    } else {
        // For an empty body this loop makes no read() call at all, so finish() alone has to report
        // the missing boundary. substr shortens the last piece to what is left.
        for (std::size_t at = 0; at < body.size(); at += pieceSize) {
            reader.read(body.substr(at, pieceSize));
        }
    }
    reader.finish();
    // A member of a local object is not moved on return by itself, so without std::move the parts
    // would be copied.
    return std::move(collector.parts);
}

// An empty result stands for success. Exceptions of another type are not caught here and fail the
// test.
std::string errorOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const InvalidArgumentError& error) {
        return error.message();
    }
    return {};
}

// Every way of cutting a body into pieces reads the same: the whole at once, a byte at a time, and pieces
// of a few sizes that put the cuts across boundaries and header lines.
constexpr std::size_t pieceSizes[] = {0, 1, 2, 3, 7, 25, 64};

std::vector<ReadPart> readAll(std::string_view body, std::string_view b = boundary) {
    // The uncut reading is the reference. The loop below stops at the shorter of the two lists, so
    // a differing part count is reported by the size check without reading past either end.
    const auto whole = readInPieces(body, 0, b);
    for (const std::size_t size : pieceSizes) {
        const auto pieces = readInPieces(body, size, b);
        EXPECT_EQ(pieces.size(), whole.size()) << "pieces of " << size;
        for (std::size_t i = 0; i < std::min(pieces.size(), whole.size()); ++i) {
            EXPECT_EQ(pieces[i].headers, whole[i].headers) << "pieces of " << size;
            EXPECT_EQ(pieces[i].content, whole[i].content) << "pieces of " << size;
        }
    }
    return whole;
}

// The message of the error that reading the whole body raises, or "" when it reads; the same whatever
// the pieces.
std::string readError(std::string_view body, std::string_view b = boundary) {
    // The piece size must not change the message either: an error found at a cut has to be worded
    // like the one found in the whole body.
    const std::string message = errorOf([&] { readInPieces(body, 0, b); });
    for (const std::size_t size : pieceSizes) {
        EXPECT_EQ(errorOf([&] { readInPieces(body, size, b); }), message) << "pieces of " << size;
    }
    return message;
}

// Content made to look like the framing: after a CRLF it follows the boundary line up to "boundar"
// and then breaks off, so the reader must hand back bytes it had held as a possible boundary. The
// explicit length is needed because the text contains a NUL, where a plain C string would end.
const std::string photoBytes =
    std::string("\xFF\xD8\xFF\xE0\r\n--dart-http-boundar\r\n\0\r-", 31) + "\xFF\xD9";

// The header names differ in letter case and the two parts list their headers differently, so that
// the lookup cannot depend on spelling or position.
std::string uploadBody() {
    return "--dart-http-boundary-Zx3\r\n"
           "content-disposition: form-data; name=\"note\"\r\n"
           "\r\n"
           "hello\r\n"
           "--dart-http-boundary-Zx3\r\n"
           "Content-Type: image/jpeg\r\n"
           "CONTENT-DISPOSITION: form-data; name=\"file\"; filename=\"IMG_0042.JPG\"\r\n"
           "\r\n" +
           photoBytes +
           "\r\n"
           "--dart-http-boundary-Zx3--\r\n";
}

// The CRLF in front of a boundary line belongs to the boundary, not to the content: the first part
// reads as "hello" with no line end. A header that is absent is reported as a null pointer.
TEST(MultipartFormDataReader, ReadsPartsInOrderWithCaseInsensitiveHeadersAndExactContents) {
    const std::string body = uploadBody();
    const auto parts = readAll(body);
    ASSERT_EQ(parts.size(), 2u);
    ASSERT_NE(parts[0].header("content-disposition"), nullptr);
    EXPECT_EQ(*parts[0].header("content-disposition"), "form-data; name=\"note\"");
    EXPECT_EQ(parts[0].content, "hello");
    EXPECT_EQ(parts[0].header("content-type"), nullptr);
    ASSERT_NE(parts[1].header("content-type"), nullptr);
    EXPECT_EQ(*parts[1].header("content-type"), "image/jpeg");
    EXPECT_EQ(*parts[1].header("content-disposition"), "form-data; name=\"file\"; filename=\"IMG_0042.JPG\"");
    EXPECT_EQ(parts[1].content, photoBytes);
}

TEST(MultipartFormDataReader, HoldsLittleWhateverTheContentsSize) {
    // A large file part read in network-sized pieces: contents arrive as they come, in pieces no larger
    // than what was read, and the reader keeps only the few bytes that may begin a boundary.
    const std::string content(3 * 1024 * 1024 + 17, 'x');
    const std::string body = "--" + std::string(boundary) +
                             "\r\nContent-Disposition: form-data; filename=\"a.jpg\"\r\n\r\n" + content + "\r\n--" +
                             std::string(boundary) + "--\r\n";
    // Keeps only the total and the largest call, so the test itself does not store the content.
    struct Sizes final : MultipartFormDataReader::Receiver {
        void onPartBegin(MultipartPart) override {}
        void onPartContent(std::string_view bytes) override {
            total += bytes.size();
            largest = std::max(largest, bytes.size());
        }
        void onPartEnd() override {}
        std::size_t total{0};
        std::size_t largest{0};
    } sizes;
    MultipartFormDataReader reader(boundary, sizes);
    constexpr std::size_t piece = 64 * 1024;
    for (std::size_t at = 0; at < body.size(); at += piece) {
        reader.read(std::string_view(body).substr(at, piece));
    }
    reader.finish();
    EXPECT_EQ(sizes.total, content.size());
    // A reader that collected the content and delivered it at once would show 3145745 bytes here,
    // against a limit of 65536.
    EXPECT_LE(sizes.largest, piece);
}

// A boundary counts only at the start of a line, so "a--dart-http-boundary-Zx3" stays content.
// When the boundary directly follows the blank line after the headers, that line's CRLF also
// serves as the one before the boundary and the content is empty. The line end after the closing
// boundary is optional.
TEST(MultipartFormDataReader, AcceptsWhatTheFramingAllows) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> contents;
    };
    const std::vector<Case> cases = {
        {"preamble and epilogue ignored",
         "This is a preamble\r\n--dart-http-boundary-Zx3\r\nA: "
         "1\r\n\r\nx\r\n--dart-http-boundary-Zx3--\r\nepilogue",
         {"x"}},
        {"blanks after a boundary",
         "--dart-http-boundary-Zx3 \t\r\nA: 1\r\n\r\nx\r\n--dart-http-boundary-Zx3--",
         {"x"}},
        {"empty content", "--dart-http-boundary-Zx3\r\nA: 1\r\n\r\n\r\n--dart-http-boundary-Zx3--", {""}},
        {"headers ending right at the boundary",
         "--dart-http-boundary-Zx3\r\nA: 1\r\n\r\n--dart-http-boundary-Zx3--",
         {""}},
        {"part without headers",
         "--dart-http-boundary-Zx3\r\n\r\nabc\r\n--dart-http-boundary-Zx3--",
         {"abc"}},
        {"content holding the boundary text not at a line start",
         "--dart-http-boundary-Zx3\r\nA: 1\r\n\r\na--dart-http-boundary-Zx3\n\r\n--dart-http-boundary-Zx3--",
         {"a--dart-http-boundary-Zx3\n"}},
        {"no part at all", "--dart-http-boundary-Zx3--\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> contents;
        for (const auto& part : readAll(c.body)) {
            contents.emplace_back(part.content);
        }
        EXPECT_EQ(contents, c.contents);
    }
}

// The line break and the tab that starts the next line collapse into a single space in the joined
// value.
TEST(MultipartFormDataReader, JoinsFoldedHeaderLines) {
    const auto parts = readAll(
        "--dart-http-boundary-Zx3\r\nContent-Disposition: form-data;\r\n\tfilename=\"a.jpg\"\r\n\r\nx\r\n"
        "--dart-http-boundary-Zx3--");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(*parts[0].header("content-disposition"), "form-data; filename=\"a.jpg\"");
}

// The message tells how far the reading got: no boundary seen, cut off inside the headers, or cut
// off before the closing boundary. A boundary followed by a lone CR counts as cut off and not as
// malformed, since the LF could still have come.
TEST(MultipartFormDataReader, RefusesBadBodiesWithAClearMessage) {
    const std::string b = "--dart-http-boundary-Zx3";
    struct Case {
        const char* name;
        std::string body;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"empty body", "", "no boundary line found"},
        {"JSON instead of multipart", "{\"firstName\":\"a\"}", "no boundary line found"},
        {"another boundary", "--other\r\nA: 1\r\n\r\nx\r\n--other--", "no boundary line found"},
        {"only the first boundary", b, "the body ends before the closing boundary"},
        {"boundary and a CR", b + "\r", "the body ends before the closing boundary"},
        {"ends after the boundary line", b + "\r\n", "the body ends inside the part headers"},
        {"ends inside the headers", b + "\r\nContent-Type: image/jp",
         "the body ends inside the part headers"},
        {"ends inside the content", b + "\r\nA: 1\r\n\r\n\xFF\xD8\xFF",
         "the body ends before the closing boundary"},
        {"no closing boundary", b + "\r\nA: 1\r\n\r\nx\r\n" + b + "\r\n",
         "the body ends inside the part headers"},
        {"headers without the blank line",
         b + "\r\nContent-Type: image/jpeg\r\n\xFF\xD8\xFF\xE0\r\n" + b + "--",
         "a header line has no name and colon"},
        {"CR-less line ends", b + "\nContent-Type: image/jpeg\n\nx\n" + b + "--\n",
         "a boundary line does not end with CRLF"},
        {"CR-less header line", b + "\r\nContent-Type: image/jpeg\n\r\nx\r\n" + b + "--",
         "a header line ends without CR"},
        {"bare CR in a header", b + "\r\nContent-Type: ima\rge/jpeg\r\n\r\nx\r\n" + b + "--",
         "a header line holds a bare CR"},
        {"boundary followed by other text", b + "X\r\nA: 1\r\n\r\nx\r\n" + b + "--",
         "a boundary line does not end with CRLF"},
        {"boundary inside a content", b + "\r\nA: 1\r\n\r\nx\r\n" + b + "junk\r\n" + b + "--",
         "a boundary line does not end with CRLF"},
        {"header name with a blank", b + "\r\nContent Type: image/jpeg\r\n\r\nx\r\n" + b + "--",
         "a header name holds a character that is not allowed"},
        {"header line starting with a colon", b + "\r\n: x\r\n\r\nx\r\n" + b + "--",
         "a header line has no name and colon"},
        {"continuation first", b + "\r\n folded\r\n\r\nx\r\n" + b + "--",
         "the part headers start with a continuation line"},
        {"huge header block", b + "\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\nx\r\n" + b + "--",
         "the part headers are larger than 16 KiB"},
        {"many header lines",
         b + "\r\n" +
             [] {
                 std::string lines;
                 // 2000 lines of 12 bytes make 24000 bytes, over the limit of 16384 although each
                 // line is short. The limit therefore applies to the whole header block, while the
                 // case before it passes the limit with one long line.
                 for (int i = 0; i < 2000; ++i) {
                     lines += "X-H: 12345\r\n";
                 }
                 return lines;
             }() +
             "\r\nx\r\n" + b + "--",
         "the part headers are larger than 16 KiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All messages share this prefix, so the table lists only the part that differs.
        EXPECT_EQ(readError(c.body), "Malformed multipart body: " + c.message);
    }
}

TEST(MultipartFormDataReader, EveryTruncationOfAValidBodyIsRefused) {
    // The closing boundary is the last thing needed: every shorter prefix must be refused, never read
    // past its end (the sanitizer build checks that), never loop.
    const std::string body = uploadBody();
    // The body ends in "--" and CRLF, so this is its size less 2. The longest refused prefix has
    // one dash of the closing pair, and adding the second dash makes the body complete.
    const std::size_t complete = body.size() - std::string_view("--\r\n").size() + 2;  // up to "--"
    for (std::size_t length = 0; length < complete; ++length) {
        SCOPED_TRACE(length);
        const std::string prefix = body.substr(0, length);  // a copy, so that an over-read is caught
        EXPECT_NE(readError(prefix), "");
    }
    EXPECT_EQ(readError(body.substr(0, complete)), "");
}

// A boundary has 1 to 70 characters and must not hold a line break, as it has to fit on one line.
// The constructor itself refuses a bad one, before any byte is read.
TEST(MultipartFormDataReader, RefusesUnusableBoundaries) {
    for (const std::string& b : {std::string(), std::string(71, 'a'), std::string("a\r\nb")}) {
        SCOPED_TRACE(b);
        Collector collector;
        EXPECT_THROW(MultipartFormDataReader(b, collector), InvalidArgumentError);
    }
    Collector collector;
    EXPECT_NO_THROW(MultipartFormDataReader(std::string(70, 'a'), collector));
}

// The type and the parameter name match in any letter case, and blanks around the equals sign are
// dropped. Quoted values are unescaped, and a "boundary=" inside another parameter's quotes does
// not count. A missing or empty boundary gives nullopt, as does a type that is not multipart with
// a subtype.
TEST(MultipartFormDataReader, FindsTheBoundaryOfMultipartContentTypesOnly) {
    struct Case {
        std::string contentType;
        std::optional<std::string> boundary;
    };
    const std::vector<Case> cases = {
        {"multipart/form-data; boundary=abc", "abc"},
        {"multipart/form-data;boundary=abc", "abc"},
        {"Multipart/Form-Data; BOUNDARY=abc", "abc"},
        {"multipart/mixed; boundary=abc", "abc"},
        {"multipart/form-data; charset=utf-8; boundary=\"a b;c\"", "a b;c"},
        {"multipart/form-data; boundary=\"a\\\"b\"", "a\"b"},
        {"multipart/form-data; name=\"x;boundary=no\"; boundary=yes", "yes"},
        {"multipart/form-data; boundary = abc ", "abc"},
        {"multipart/form-data", std::nullopt},
        {"multipart/form-data; boundary=", std::nullopt},
        {"multipart/form-data; boundary=\"\"", std::nullopt},
        {"multipart/form-data; charset=utf-8", std::nullopt},
        {"multipart; boundary=abc", std::nullopt},
        {"multipart/; boundary=abc", std::nullopt},
        {"application/json", std::nullopt},
        {"text/plain; boundary=abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType);
        EXPECT_EQ(MultipartFormDataReader::boundaryOf(c.contentType), c.boundary);
    }
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// File names follow looser rules than boundaries. The value is kept as sent: backslashes stay and
// %20 is not decoded. An unquoted name runs to the next semicolon, blanks included, and a missing
// closing quote is accepted. The parameter name must be in lower case, and "filename*" is not
// read. An empty name does not end the search, so in the row with x the later "filename=b.jpg" is
// found even though it sits inside quotes.
TEST(MultipartFormDataReader, TakesTheFileNameAsTheFormSendsIt) {
    struct Case {
        std::string disposition;
        std::optional<std::string> fileName;
    };
    const std::vector<Case> cases = {
        {"form-data; name=\"file\"; filename=\"IMG_0042.JPG\"", "IMG_0042.JPG"},
        {"form-data; name=\"file\"; filename=IMG 7.jpg", "IMG 7.jpg"},
        {"form-data; filename=a.jpg; name=\"file\"", "a.jpg"},
        {"form-data; filename=\"C:\\photos\\a.jpg\"", "C:\\photos\\a.jpg"},
        {"form-data; filename=\"IMG%20A.jpg\"", "IMG%20A.jpg"},
        {"form-data; filename=\"caf\xC3\xA9.jpg\"", "caf\xC3\xA9.jpg"},
        {"form-data; filename=\"a.jpg", "a.jpg"},
        {"form-data; filename=\"\"", std::nullopt},
        {"form-data; filename=", std::nullopt},
        {"form-data; filename=;", std::nullopt},
        {"form-data; filename=\"\"; x=\"filename=b.jpg\"", "b.jpg"},
        {"form-data; filename*=UTF-8''a.jpg", std::nullopt},
        {"form-data; FILENAME=\"a.jpg\"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disposition);
        const auto name = MultipartFormDataReader::fileNameOf(c.disposition);
        EXPECT_EQ(name ? std::optional<std::string>(*name) : std::nullopt, c.fileName);
    }
}

// A file part is known by having a filename parameter, even an empty one, for which fileNameOf
// gives nullopt. A part can thus be a file part without having a usable name. "FileName" does not
// count, in line with the lower-case rule of fileNameOf.
TEST(MultipartFormDataReader, TellsFilePartsByTheirDisposition) {
    MultipartPart part;
    EXPECT_FALSE(MultipartFormDataReader::isFilePart(part));
    part.headers = {{"content-disposition", "form-data; name=\"file\""}};
    EXPECT_FALSE(MultipartFormDataReader::isFilePart(part));
    part.headers = {{"content-disposition", "form-data; name=\"file\"; filename=\"\""}};
    EXPECT_TRUE(MultipartFormDataReader::isFilePart(part));
    part.headers = {{"content-disposition", "form-data; FileName=\"a.jpg\""}};
    EXPECT_FALSE(MultipartFormDataReader::isFilePart(part));
}

}  // namespace
}  // namespace quorvel
