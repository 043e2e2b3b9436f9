/*
 * Reads JPEG bytes into a map of tags with readExifTags and checks its keys, such as "Image Make",
 * along with each tag's printed text and integers; exifTagName, whose names form the second half
 * of those keys, is checked on its own. Most inputs are TIFF blocks built in memory and wrapped in
 * an APP1 segment and a JPEG, and the last test reads photos from the test data. An entry whose
 * value cannot be read leaves no key here, although ExifDirectories still lists it.
 */
#include "imaging_basics/exif/exif_tags.hpp"

#include <gtest/gtest.h>

#include "imaging_basics/exif/exif_tag_names.hpp"
#include "tests/imaging_basics/tiff_block_builder.hpp"
#include "tests/support/temp_dir.hpp"

namespace imaging_basics {
namespace {

using test::asciiField;
using test::jpegWith;
using test::shortField;

TEST(ExifTags, KeysEachTagByItsDirectoryAndItsStandardName) {
    // Some tags sit on purpose in a directory where they are not usual: the name depends on the
    // number alone and the prefix on the directory, so 0x9003 in the main image becomes "Image
    // DateTimeOriginal".
    const std::string jpeg = jpegWith(test::exifApp1(
        test::tiffBlock({true,
                         {asciiField(0x010F, "Canon"), asciiField(0x9003, "2021:01:02 03:04:05"),
                          asciiField(0x9004, "2021:01:02 03:04:06"), shortField(0x0112, {3})},
                         {asciiField(0x0132, "2021:01:02 03:04:07"), shortField(0xabcd, {7})},
                         {shortField(0x0112, {8}), test::numberField(0x0201, 4, 4, {4242})}})));
    const ExifTags tags = readExifTags(jpeg);
    const std::vector<std::pair<std::string, ExifTag>> expected = {
        {"Image Make", {"Canon", {}}},
        {"Image DateTimeOriginal", {"2021:01:02 03:04:05", {}}},
        {"Image DateTimeDigitized", {"2021:01:02 03:04:06", {}}},
        {"Image Orientation", {"3", {3}}},
        {"EXIF DateTime", {"2021:01:02 03:04:07", {}}},
        {"EXIF 0xabcd", {"7", {7}}},
        {"Thumbnail Orientation", {"8", {8}}},
        {"Thumbnail JPEGInterchangeFormat", {"4242", {4242}}},
    };
    for (const auto& [key, tag] : expected) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(tags.contains(key));
        EXPECT_EQ(tags.at(key), tag);
    }
    EXPECT_EQ(tags.size(), expected.size() + 1);  // and the pointer to the Exif directory
    EXPECT_TRUE(tags.contains("Image ExifTag"));
}

TEST(ExifTags, TheFirstReadableOccurrenceOfAKeyWins) {
    std::string tiff = test::tiffBlock(
        {true,
         {asciiField(0x010F, "Nikon"), asciiField(0x010F, "Apple"), asciiField(0x010F, "Canon")},
         {},
         {}});
    EXPECT_EQ(readExifTags(jpegWith(test::exifApp1(tiff))).at("Image Make").printable, "Nikon");
    // Byte 10 + 8 starts the first entry's value offset. In little-endian order these two low
    // bytes make it at least 0x7F7F, far beyond the block, so the second Make takes the key.
    tiff[10 + 8] = '\x7F';  // the first one's text now lies outside the block
    tiff[10 + 9] = '\x7F';
    EXPECT_EQ(readExifTags(jpegWith(test::exifApp1(tiff))).at("Image Make").printable, "Apple");
}

TEST(ExifTags, ABlockCutShortGivesTheTagsOfThePartPresent) {
    const std::string tiff = test::tiffBlock({true,
                                              {shortField(0x0112, {6}), asciiField(0x010F, "Canon")},
                                              {asciiField(0x9003, "2021:01:02 03:04:05")},
                                              {}});
    const std::string jpeg = jpegWith(test::exifApp1(tiff));
    // The start-of-image marker takes 2 bytes, the APP1 marker and length 4, and the "Exif"
    // identifier with its two NULs 6, so the TIFF block starts at byte 12.
    const std::size_t tiffStart = 2 + 4 + 6;
    struct Case {
        std::size_t cut;
        std::vector<std::string> keys;
    };
    // Keys are listed in the map's sorted order, not the block's, where Orientation precedes Make.
    // Losing the block's last byte costs only the Exif date, whose text ends there; the pointer to
    // its directory stays. At 10 + 12 bytes just the first entry is whole, and its value is
    // inline. At 9 bytes even the entry count is cut in half, and at 3 the cut falls inside the
    // APP1 marker.
    const std::vector<Case> cases = {
        {jpeg.size(), {"EXIF DateTimeOriginal", "Image ExifTag", "Image Make", "Image Orientation"}},
        {tiffStart + tiff.size(),
         {"EXIF DateTimeOriginal", "Image ExifTag", "Image Make", "Image Orientation"}},
        {tiffStart + tiff.size() - 1, {"Image ExifTag", "Image Make", "Image Orientation"}},
        {tiffStart + 10 + 12, {"Image Orientation"}},
        {tiffStart + 9, {}},
        {3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut);
        std::vector<std::string> keys;
        for (const auto& [key, tag] : readExifTags(std::string_view(jpeg).substr(0, c.cut))) {
            keys.push_back(key);
        }
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(ExifTags, NoneForBytesWithoutAnExifBlock) {
    // The last input is a bare TIFF header outside a JPEG; its length is given because it contains
    // NULs.
    for (const std::string& bytes : {std::string(), std::string("not an image at all"), jpegWith(""),
                                     std::string("II*\0\x08\0\0\0", 8)}) {
        EXPECT_TRUE(readExifTags(bytes).empty());
    }
}

TEST(ExifTagNames, NamesTheStandardTagsAndNumbersTheOthers) {
    // A number without a name is printed as four lower-case hex digits, padded with zeros: 0x00AB
    // gives "0x00ab".
    const std::vector<std::pair<std::uint16_t, std::string>> cases = {
        {0x010F, "Make"},
        {0x0112, "Orientation"},
        {0x0132, "DateTime"},
        {0x9003, "DateTimeOriginal"},
        {0x9004, "DateTimeDigitized"},
        {0x0201, "JPEGInterchangeFormat"},
        {0x00FE, "NewSubfileType"},
        {0xC4A5, "PrintImageMatching"},
        {0xabcd, "0xabcd"},
        {0x0000, "0x0000"},
        {0x00AB, "0x00ab"},
        {0xFFFF, "0xffff"},
    };
    for (const auto& [tag, name] : cases) {
        EXPECT_EQ(exifTagName(tag), name);
    }
}

// Real photos of several makers, both byte orders (tests/data/exif/README.md).
TEST(ExifTags, ReadsTheMakerOrientationAndDatesOfRealPhotos) {
    struct Case {
        const char* file;
        const char* maker;         // "" without one
        std::int64_t orientation;  // 0 without one
        const char* dateTimeOriginal;
    };
    // A date of blanks and colons is expected as stored; it is not treated as missing.
    const std::vector<Case> cases = {
        {"exifsamples_Nikon_D70.jpg", "NIKON CORPORATION", 1, "2008:03:15 09:52:01"},
        {"mei_Noritsu_Koki_QSS.jpg", "Noritsu Koki", 1, "    :  :     :  :  "},
        {"exifsamples_canon_hdr_NO.jpg", "Canon", 6, "2015:02:09 22:47:44"},
        {"recurser_Portrait_8.jpg", "", 8, ""},
        {"mei_Casio_QV-7000SX.jpg", "", 0, ""},
        {"exifsamples_Panasonic_DMC-FZ30.jpg", "Panasonic", 1, "2008:07:16 11:33:20"},
        {"mei_Sony_D700.jpg", "SONY", 1, "1998:12:01 14:22:36"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string photo = quorvel::test::readFile(quorvel::test::testDataDir() / "exif" / c.file);
        // Empty bytes would give no tags, and the Casio case, which expects none of the three,
        // would then pass without reading a photo.
        ASSERT_FALSE(photo.empty());
        const ExifTags tags = readExifTags(photo);
        const auto textOf = [&](const char* key) {
            return tags.contains(key) ? tags.at(key).printable : "";
        };
        EXPECT_EQ(textOf("Image Make"), c.maker);
        EXPECT_EQ(tags.contains("Image Orientation") ? tags.at("Image Orientation").values.at(0) : 0,
                  c.orientation);
        EXPECT_EQ(textOf("EXIF DateTimeOriginal"), c.dateTimeOriginal);
    }
}

}  // namespace
}  // namespace imaging_basics
