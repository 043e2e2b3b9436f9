/*
 * Checks what ExifMetadataReader answers to maker and orientation queries on sample photos, to
 * other paths, and on damaged EXIF data. Each test holds a JPEG as a string, read from a sample or
 * built by testJpeg, and passes it to query, which finds the TIFF data in it and asks a fresh
 * reader for one path. The tests then compare the HRESULT and, where a value is expected, the
 * PropVariant. The TIFF data is a view into the JPEG string, so the string has to live until query
 * returns.
 */
#include "windows_plugin/imaging/turbo/exif_metadata_reader.hpp"

#include <gtest/gtest.h>

#include "imaging_basics/exif/jpeg_exif_segment.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/windows_plugin/jpeg_test_files.hpp"

namespace pixmill::imaging {
namespace {

using quorvel::test::readFile;
using quorvel::test::testDataDir;

// 271 is the TIFF tag Make and 274 the tag Orientation.
constexpr const char* makerQuery = "/app1/ifd/{ushort=271}";
constexpr const char* orientationQuery = "/app1/ifd/{ushort=274}";

// The span owns nothing: it points into the characters of text and holds as long as text is
// neither changed nor destroyed.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

HRESULT query(const std::string& jpeg, const char* path, PropVariant& value) {
    const auto tiff = imaging_basics::findExifTiff(bytesOf(jpeg));
    // Without an EXIF block the reader gets an empty span, so it has to answer on no data at all;
    // the Casio sample goes this way.
    ExifMetadataReader reader(nullptr, tiff.value_or(std::span<const std::uint8_t>{}));
    return reader.getMetadataByName(path, value);
}

TEST(ExifMetadataReader, ReadsMakerAndOrientationOfRealPhotos) {
    struct Case {
        const char* file;
        std::optional<std::string> maker;
        std::optional<std::uint16_t> orientation;
    };
    const std::vector<Case> cases = {
        {"exifsamples_Nikon_D70.jpg", "NIKON CORPORATION", 1},  // little-endian
        {"mei_Noritsu_Koki_QSS.jpg", "Noritsu Koki", 1},        // big-endian, padded with NULs
        {"exifsamples_canon_hdr_NO.jpg", "Canon", 6},
        {"recurser_Portrait_8.jpg", std::nullopt, 8},             // no maker tag
        {"mei_Casio_QV-7000SX.jpg", std::nullopt, std::nullopt},  // no EXIF block at all
        {"exifsamples_Panasonic_DMC-FZ30.jpg", "Panasonic", 1},   // IFD1 says 8: only IFD0 counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string jpeg = readFile(testDataDir() / "exif" / c.file);
        PropVariant value;
        if (c.maker) {
            ASSERT_EQ(query(jpeg, makerQuery, value), hr::ok);
            EXPECT_EQ(value, PropVariant(*c.maker));
        } else {
            EXPECT_EQ(query(jpeg, makerQuery, value), hr::propertyNotFound);
        }
        if (c.orientation) {
            ASSERT_EQ(query(jpeg, orientationQuery, value), hr::ok);
            EXPECT_EQ(value, PropVariant(*c.orientation));
        } else {
            EXPECT_EQ(query(jpeg, orientationQuery, value), hr::propertyNotFound);
        }
    }
}

// The picture carries both tags, so a not-found here comes from the path alone. One path is a
// valid query plus a single trailing character, and 99999 does not fit a 16-bit tag (at most
// 65535).
TEST(ExifMetadataReader, AnswersOtherQueriesWithNotFound) {
    const std::string jpeg = test::testJpeg(16, 16, test::exifSegment("Apple", 6));
    PropVariant value;
    for (const char* path :
         {"/app1/ifd/{ushort=272}", "/app1/ifd/exif/{ushort=36867}", "/app1/ifd/{ushort=}",
          "/app1/ifd/{ushort=274}x", "/app1/ifd/{ushort=99999}", "/xmp/tiff:Orientation", ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(query(jpeg, path, value), hr::propertyNotFound);
    }
}

TEST(ExifMetadataReader, DamagedBlocksAreNotFoundNeverOverRead) {
    const std::string good = test::exifSegment("Apple", 6);
    // The segment: FF E1, length (2), "Exif\0\0" (6), then the TIFF data from offset 10.
    const auto damaged = [&](auto change) {
        std::string segment = good;
        change(segment);
        return test::testJpeg(16, 16, segment);
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not TIFF", damaged([](std::string& s) { s[10] = 'X'; })},
        {"directory offset far away", damaged([](std::string& s) {
             // Bytes 14 to 17 hold the directory offset. With the first and the last of them set,
             // it is at least 0x7F000000 in either byte order.
             s[14] = '\x7F';
             s[17] = '\x7F';
         })},
        {"entry count beyond the block", damaged([](std::string& s) { s[18] = '\x40'; })},
        {"text offset beyond the block", damaged([](std::string& s) {
             s[28] = '\x7F';
             s[29] = '\x7F';
         })},
        {"text count huge", damaged([](std::string& s) { s[24] = s[25] = s[26] = s[27] = '\xFF'; })},
        {"segment length beyond the file", damaged([](std::string& s) { s[2] = '\x7F'; })},
        {"block cut to its header", damaged([](std::string& s) {
             // What stays is the marker (2 bytes) and the 10 that the length field counts: itself
             // (2), the Exif header (6) and the first two bytes of the TIFF data.
             s.resize(12);
             s[2] = 0;
             s[3] = 10;
         })},
    };
    for (const auto& [name, jpeg] : cases) {
        SCOPED_TRACE(name);
        PropVariant value;
        const HRESULT maker = query(jpeg, makerQuery, value);
        // Some damage may still leave a readable text, so either outcome passes, but a success has
        // to carry a string.
        EXPECT_TRUE(maker == hr::propertyNotFound ||
                    (maker == hr::ok && std::holds_alternative<std::string>(value)));
        (void)query(jpeg, orientationQuery, value);  // must not read outside the data (checked under ASan)
    }
    PropVariant value;
    // The loop would accept any string for this damage; here the answer must be not found, since
    // the text lies outside the block.
    EXPECT_EQ(query(damaged([](std::string& s) {
                        s[28] = '\x7F';
                        s[29] = '\x7F';
                    }),
                    makerQuery, value),
              hr::propertyNotFound);
}

}  // namespace
}  // namespace pixmill::imaging
