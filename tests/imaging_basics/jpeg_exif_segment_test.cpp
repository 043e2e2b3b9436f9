/*
 * Checks the search for an EXIF block among the segments of a JPEG through its two entry points.
 * findExifTiff gives the TIFF bytes or nothing; searchExifSegment also tells whether an input that
 * stops early leaves the answer open. The inputs are byte strings put together from markers and
 * segments, so no codec takes part. bytesOf gives a view into its string, not a copy, so the
 * string must live as long as the view is read.
 */
#include "imaging_basics/exif/jpeg_exif_segment.hpp"

#include <gtest/gtest.h>

#include "tests/imaging_basics/tiff_block_builder.hpp"
#include "tests/support/test_pictures.hpp"

namespace imaging_basics {
namespace {

using test::bytesOf;
using test::jpegWith;

// A JFIF header segment, as most photos start.
const std::string app0 = std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);

TEST(JpegExifSegment, FindsTheExifBlockOnlyBeforeTheImageData) {
    EXPECT_FALSE(findExifTiff(bytesOf("")).has_value());
    EXPECT_FALSE(findExifTiff(bytesOf("not a jpeg")).has_value());
    EXPECT_FALSE(findExifTiff(bytesOf(jpegWith(app0))).has_value());
    const std::string tagged = jpegWith(app0 + pixmill::test::exifSegment("Apple", 3));
    ASSERT_TRUE(findExifTiff(bytesOf(tagged)).has_value());
    // The block starts at the TIFF structure, past the "Exif" header: 'I' is the first letter of
    // "II", the mark of little-endian order.
    EXPECT_EQ(findExifTiff(bytesOf(tagged))->front(), 'I');
    // After the start of the image data, an APP1 segment is image data.
    const std::string late = jpegWith(app0) + pixmill::test::exifSegment("Apple", 3);
    EXPECT_FALSE(findExifTiff(bytesOf(late)).has_value());
    // An APP1 segment of another kind (XMP) is passed over.
    const std::string xmp = std::string("\xFF\xE1\x00\x0A", 4) + "http://n";
    // The length 0x000A counts its own two bytes and the 8 characters of text, so a step by that
    // length lands exactly on the EXIF segment.
    ASSERT_TRUE(findExifTiff(bytesOf(jpegWith(xmp + pixmill::test::exifSegment("Apple", 3)))).has_value());
}

TEST(JpegExifSegment, TellsWhenTheFirstBytesOfAFileDoNotDecide) {
    const std::string exif = pixmill::test::exifSegment("Apple", 3);
    const std::string tagged = jpegWith(exif);
    const std::string plain = jpegWith(app0);
    // The start marker, then the EXIF block: its marker and its length (which counts itself).
    const std::size_t exifEnd = 2 + exif.size();
    // Start marker (2), APP1 marker and length (4), "Exif" with its two zero bytes (6): the TIFF
    // structure begins at byte 12. A file cut to 30 bytes thus still gives 18 bytes of it, and one
    // cut to 9 bytes gives none.
    const std::size_t tiffStart = 2 + 4 + 6;
    struct Case {
        const char* name;
        std::string head;
        ExifSearch expected;
        std::size_t tiffSize;  // of the part of the TIFF structure given
    };
    const std::vector<Case> cases = {
        {"whole tagged file", tagged, ExifSearch::found, exifEnd - tiffStart},
        {"tagged file up to the end of its EXIF block", tagged.substr(0, exifEnd), ExifSearch::found,
         exifEnd - tiffStart},
        {"one byte short of it", tagged.substr(0, exifEnd - 1), ExifSearch::beyondEnd,
         exifEnd - 1 - tiffStart},
        {"cut inside the EXIF block", tagged.substr(0, 30), ExifSearch::beyondEnd, 30 - tiffStart},
        {"cut inside the EXIF header", tagged.substr(0, 9), ExifSearch::beyondEnd, 0},
        {"cut inside a marker", tagged.substr(0, 3), ExifSearch::beyondEnd, 0},
        {"start marker only", tagged.substr(0, 2), ExifSearch::beyondEnd, 0},
        {"cut inside another segment", plain.substr(0, 10), ExifSearch::beyondEnd, 0},
        {"whole plain file", plain, ExifSearch::absent, 0},
        {"not a JPEG", "not a jpeg at all", ExifSearch::absent, 0},
        {"a damaged marker", std::string("\xFF\xD8\x12\x34", 4) + exif, ExifSearch::absent, 0},
        {"a segment length below its own size", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6) + exif,
         ExifSearch::absent, 0},
        {"fill bytes and a stray start marker", std::string("\xFF\xD8\xFF\xFF\xFF\xD8", 6) + exif,
         ExifSearch::found, exifEnd - tiffStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A cut block is reported as beyondEnd together with the TIFF bytes already there, so the
        // size is checked in that case too.
        const ExifSegment segment = searchExifSegment(bytesOf(c.head));
        EXPECT_EQ(segment.search, c.expected);
        EXPECT_EQ(segment.tiff.size(), c.tiffSize);
        // front() on an empty range is undefined, and several cases expect no TIFF bytes.
        if (!segment.tiff.empty()) {
            EXPECT_EQ(segment.tiff.front(), 'I');
        }
    }
}

}  // namespace
}  // namespace imaging_basics
