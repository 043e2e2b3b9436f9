/*
 * Compares the tags read from sample photos with the texts and numbers recorded in a JSON file,
 * and covers photos built in memory, parallel reads and inputs that hold no photo. The expected
 * keys name directories differently from the reader, so two helpers translate keys and trim texts
 * before the comparison. Reading from a path and reading from bytes are held to the same results.
 * Input that cannot be read gives an empty tag map, not an exception.
 */
#include "src/core/exif/exif_reader.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "src/core/util/json.hpp"
#include "tests/features/image_processing/support/test_jpeg.hpp"
#include "tests/support/fifo.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel {
namespace {

using test::readFile;
using test::testDataDir;

std::filesystem::path exifDir() {
    return testDataDir() / "exif";
}

// "IFD0.Make" -> "Image Make", "ExifIFD.DateTimeOriginal" -> "EXIF DateTimeOriginal", "IFD1.X" -> "Thumbnail
// X".
std::string keyFor(const std::string& rawKey) {
    // Without a dot, find gives npos: the directory is then the whole key, and dot + 1 wraps to 0,
    // so substr stays in range. Directories not listed below keep their raw key, so a mismatch
    // shows up as a tag not found.
    const std::size_t dot = rawKey.find('.');
    const std::string directory = rawKey.substr(0, dot);
    const std::string name = rawKey.substr(dot + 1);
    if (directory == "IFD0") {
        return "Image " + name;
    }
    if (directory == "ExifIFD") {
        return "EXIF " + name;
    }
    if (directory == "IFD1") {
        return "Thumbnail " + name;
    }
    return rawKey;
}

// The expected texts end with their NUL padding written as "\0".
std::string withoutNulPadding(std::string text) {
    // The search is for two characters, a backslash and a zero, not for a NUL byte. Everything
    // from the first pair on is cut: "Canon\0\0" becomes "Canon".
    const std::size_t nul = text.find("\\0");
    return nul == std::string::npos ? text : text.substr(0, nul);
}

TEST(ExifReaderTest, readsTheRawTagsOfEverySampleFromBytesAndFromFile) {
    const Json expected = Json::parse(readFile(exifDir() / "expected.json"));
    for (const Json& file : expected.at("files")) {
        const std::string name = file.at("file").get<std::string>();
        SCOPED_TRACE(name);
        const ExifTags fromFile = ExifReader::readFromFile(exifDir() / name);
        const ExifTags fromBytes = ExifReader::readFromBytes(readFile(exifDir() / name));
        EXPECT_EQ(fromFile.size(), fromBytes.size());
        for (const auto& [rawKey, value] : file.at("exif_raw").items()) {
            // This entry has no directory prefix and is not looked up as a tag.
            if (rawKey == "byte_order") {
                continue;
            }
            const std::string key = keyFor(rawKey);
            SCOPED_TRACE(key);
            for (const ExifTags* tags : {&fromFile, &fromBytes}) {
                const auto tag = tags->find(key);
                ASSERT_NE(tag, tags->end());
                // The JSON type picks the check: a number must come back as a single value and as
                // its decimal text, while a text must leave the values empty. An expected 6 thus
                // needs values {6} and printable "6".
                if (value.is_number_integer()) {
                    EXPECT_EQ(tag->second.values, std::vector<std::int64_t>{value.get<std::int64_t>()});
                    EXPECT_EQ(tag->second.printable, std::to_string(value.get<std::int64_t>()));
                } else {
                    EXPECT_EQ(tag->second.printable, withoutNulPadding(value.get<std::string>()));
                    EXPECT_TRUE(tag->second.values.empty());
                }
            }
        }
        // The loop above checks nothing for a photo without expected tags, so emptiness is
        // asserted here. The size comparison extends it to the bytes reading.
        if (file.at("exif_raw").empty()) {
            EXPECT_TRUE(fromFile.empty());
        }
    }
}

TEST(ExifReaderTest, keepsEachDirectoryApart) {
    // The Canon sample carries its dates in both directories; DateTime sits in IFD0 only.
    const ExifTags tags = ExifReader::readFromFile(exifDir() / "exifsamples_canon_hdr_NO.jpg");
    EXPECT_EQ(tags.at("Image DateTime").printable, "2015:02:26 04:20:03");
    EXPECT_EQ(tags.at("EXIF DateTimeOriginal").printable, "2015:02:09 22:47:44");
    EXPECT_EQ(tags.count("EXIF DateTime"), 0u);
    EXPECT_GT(tags.count("Thumbnail JPEGInterchangeFormat"), 0u);
}

TEST(ExifReaderTest, keysDatesFoundInTheOtherDirectoryByTheirStandardNames) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = std::string("Canon");
    exif["Exif.Image.DateTimeOriginal"] = std::string("2021:01:02 03:04:05");
    // A tag stored outside its usual directory is addressed by number. The reader must still find
    // its name from the other directory, so 0x9004 in the Image group comes out as "Image
    // DateTimeDigitized". 0xabcd is known in neither and keeps its hexadecimal form.
    exif["Exif.Image.0x9004"] = std::string("2021:01:02 03:04:06");
    exif["Exif.Photo.0x0132"] = std::string("2021:01:02 03:04:07");
    exif["Exif.Photo.0xabcd"] = static_cast<std::uint16_t>(7);
    exif["Exif.Thumbnail.Orientation"] = static_cast<std::uint16_t>(8);
    const std::string jpeg = test::encodeJpeg(test::quadrantPicture(16, 16));
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.data()),
                                           static_cast<long>(jpeg.size()));
    image->setExifData(exif);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    // Opening puts the position back at the start, so the read returns the whole image including
    // the metadata just written.
    io.open();
    const Exiv2::DataBuf data = io.read(io.size());
    const ExifTags tags = ExifReader::readFromBytes(
        {reinterpret_cast<const char*>(data.pData_), static_cast<std::size_t>(data.size_)});

    EXPECT_EQ(tags.at("Image DateTimeOriginal").printable, "2021:01:02 03:04:05");
    EXPECT_EQ(tags.at("Image DateTimeDigitized").printable, "2021:01:02 03:04:06");
    EXPECT_EQ(tags.at("EXIF DateTime").printable, "2021:01:02 03:04:07");
    EXPECT_EQ(tags.at("EXIF 0xabcd").values, std::vector<std::int64_t>{7});
    EXPECT_EQ(tags.at("Thumbnail Orientation").values, std::vector<std::int64_t>{8});
    // The orientation was set for the thumbnail only and must not pass for the photo's own.
    EXPECT_EQ(tags.count("Image Orientation"), 0u);
}

TEST(ExifReaderTest, readsOnSeveralThreadsAtOnce) {
    std::vector<std::filesystem::path> photos;
    for (const auto& entry : std::filesystem::directory_iterator(exifDir())) {
        if (entry.path().extension() == ".jpg") {
            photos.push_back(entry.path());
        }
    }
    // The reference is read before any thread starts and only read afterwards, so the threads
    // share it without a lock. The atomic counter is all they write in common.
    std::vector<ExifTags> expected;
    for (const auto& photo : photos) {
        expected.push_back(ExifReader::readFromFile(photo));
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round) {
                for (std::size_t index = 0; index < photos.size(); ++index) {
                    if (ExifReader::readFromBytes(readFile(photos[index])) != expected[index]) {
                        ++mismatches;
                    }
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(ExifReaderTest, yieldsNothingForMissingFilesAndForBytesThatAreNoImage) {
    test::TempDir dir;
    EXPECT_TRUE(ExifReader::readFromFile(dir / "missing.jpg").empty());
    // A path that exists but is a folder counts as unreadable too.
    EXPECT_TRUE(ExifReader::readFromFile(dir.path()).empty());
    EXPECT_TRUE(ExifReader::readFromBytes("").empty());
    EXPECT_TRUE(ExifReader::readFromBytes("not an image at all").empty());
}

TEST(ExifReaderTest, yieldsNothingForAFifoNamedLikeAPhotoWithoutWaitingForAWriter) {
    test::TempDir dir;
    const std::filesystem::path fifo = dir / "medias" / "IMG_1.jpg";
    test::makeFifo(fifo);
    // Starts with one tag, so the map is empty at the end only if the reader returned and its
    // result was assigned.
    ExifTags tags{{"not read", {}}};
    EXPECT_TRUE(test::returnsWithoutWaitingOn({fifo}, [&] { tags = ExifReader::readFromFile(fifo); }));
    EXPECT_TRUE(tags.empty());
}

}  // namespace
}  // namespace quorvel
