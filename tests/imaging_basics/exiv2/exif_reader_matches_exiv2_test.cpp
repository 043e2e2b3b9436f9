// The portable EXIF reader against exiv2, the metadata library the application used to read EXIF with,
// on every sample photo: tests/data/exif and, when it sits beside the repository, ../shared/samples.
// Every tag exiv2 reads in IFD0, the Exif directory and IFD1 is read alike (type, values, text), and
// nothing more; the maker and orientation rules give the same answer either way.
#include <bit>
#include <map>
#include <set>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include "imaging_basics/exif/exif_directories.hpp"
#include "imaging_basics/exif/exif_tags.hpp"
#include "imaging_basics/exif/jpeg_exif_segment.hpp"
#include "imaging_basics/orientation_rule.hpp"
#include "tests/imaging_basics/tiff_block_builder.hpp"
#include "tests/support/temp_dir.hpp"

namespace imaging_basics {
namespace {

namespace fs = std::filesystem;
using quorvel::test::readFile;
using quorvel::test::testDataDir;

// exiv2 decodes maker notes into groups of their own, and reads a few tags as values of their own kind
// (UserComment as a comment with its character set): those are compared no further than their presence.
constexpr std::uint16_t makerNoteTag = 0x927c;
constexpr std::uint16_t userCommentTag = 0x9286;

std::vector<fs::path> samplePhotos() {
    std::vector<fs::path> photos;
    const fs::path shared = testDataDir() / ".." / ".." / ".." / "shared" / "samples";
    for (const fs::path& folder : {testDataDir() / "exif", shared / "exif", shared / "photos"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.path().extension() == ".jpg") {
                photos.push_back(entry.path());
            }
        }
    }
    std::sort(photos.begin(), photos.end());
    return photos;
}

std::optional<ExifDirectory> directoryOf(const std::string& group) {
    if (group == "Image") {
        return ExifDirectory::image;
    }
    if (group == "Photo") {
        return ExifDirectory::exif;
    }
    if (group == "Thumbnail") {
        return ExifDirectory::thumbnail;
    }
    return std::nullopt;
}

Exiv2::ExifData readWithExiv2(const std::string& bytes) {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()),
                                           static_cast<long>(bytes.size()));
    image->readMetadata();
    return image->exifData();
}

bool isInteger(Exiv2::TypeId type) {
    switch (type) {
        case Exiv2::unsignedByte:
        case Exiv2::unsignedShort:
        case Exiv2::unsignedLong:
        case Exiv2::signedShort:
        case Exiv2::signedLong:
        case Exiv2::tiffIfd:
            return true;
        default:
            return false;
    }
}

// Compares the two readings of one JPEG; returns how many tags were compared.
std::size_t expectSameReading(const std::string& jpeg) {
    const Exiv2::ExifData exiv2 = readWithExiv2(jpeg);
    const auto tiff = findExifTiff(test::bytesOf(jpeg));
    const ExifDirectories directories(tiff.value_or(std::span<const std::uint8_t>()));

    std::set<std::pair<ExifDirectory, std::uint16_t>> seen;
    for (const Exiv2::Exifdatum& datum : exiv2) {
        const auto directory = directoryOf(datum.groupName());
        if (!directory || !seen.emplace(*directory, datum.tag()).second) {
            continue;  // another directory, or a later occurrence (the first one counts)
        }
        SCOPED_TRACE(datum.key());
        const ExifEntry* entry = directories.find(*directory, datum.tag());
        if (entry == nullptr || !entry->readable()) {
            ADD_FAILURE() << "not read";
            continue;
        }
        if (datum.tag() == makerNoteTag || datum.tag() == userCommentTag) {
            continue;
        }
        EXPECT_EQ(entry->type, static_cast<std::uint16_t>(datum.typeId()));
        EXPECT_EQ(entry->count, static_cast<std::uint32_t>(datum.count()));
        std::string text = datum.toString();
        if (datum.typeId() == Exiv2::asciiString) {
            text.resize(std::min(text.size(), text.find('\0')));
        }
        std::vector<std::int64_t> values;
        if (isInteger(datum.typeId())) {
            for (long index = 0; index < datum.count(); ++index) {
                values.push_back(datum.toLong(index));
            }
        }
        if (datum.typeId() == Exiv2::signedByte) {
            // The one deliberate difference: exiv2 gives the bytes of SBYTE values unsigned (255 for -1).
            text.clear();
            for (long index = 0; index < datum.count(); ++index) {
                values.push_back(static_cast<std::int8_t>(datum.toLong(index)));
                text += (index == 0 ? "" : " ") + std::to_string(values.back());
            }
        }
        EXPECT_EQ(directories.printable(*entry), text);
        EXPECT_EQ(directories.integers(*entry), values);
    }
    // Nothing read that exiv2 does not read.
    for (const ExifEntry& entry : directories.entries()) {
        if (entry.readable() && entry.tag != makerNoteTag) {
            EXPECT_TRUE(seen.contains({entry.directory, entry.tag})) << "tag " << entry.tag;
        }
    }

    // The rules of both deliverables, on either reading, and the capture dates.
    const ExifTags tags = exifTagsOf(directories);
    const auto exiv2Text = [&](const char* group, std::uint16_t tag) -> std::string {
        for (const Exiv2::Exifdatum& datum : exiv2) {
            if (datum.groupName() == group && datum.tag() == tag) {
                return datum.toString().c_str();  // up to the first NUL
            }
        }
        return "";
    };
    const auto ourText = [&](const std::string& key) {
        return tags.contains(key) ? tags.at(key).printable : "";
    };
    EXPECT_EQ(ourText("Image Make"), exiv2Text("Image", 0x010F));
    EXPECT_EQ(isCanonOrNikon(ourText("Image Make")), isCanonOrNikon(exiv2Text("Image", 0x010F)));
    EXPECT_EQ(ourText("Image Orientation"), exiv2Text("Image", 0x0112));
    for (const auto& [tag, name] : {std::pair<std::uint16_t, const char*>(0x9003, "DateTimeOriginal"),
                                    {0x9004, "DateTimeDigitized"},
                                    {0x0132, "DateTime"}}) {
        EXPECT_EQ(ourText(std::string("Image ") + name), exiv2Text("Image", tag));
        EXPECT_EQ(ourText(std::string("EXIF ") + name), exiv2Text("Photo", tag));
    }
    return seen.size();
}

TEST(ExifReaderMatchesExiv2, OnEverySamplePhoto) {
    const std::vector<fs::path> photos = samplePhotos();
    ASSERT_GE(photos.size(), 15u);
    std::size_t compared = 0;
    for (const fs::path& photo : photos) {
        SCOPED_TRACE(photo.string());
        compared += expectSameReading(readFile(photo));
    }
    EXPECT_GT(compared, 500u);
}

TEST(ExifReaderMatchesExiv2, OnEveryTypeInEitherByteOrder) {
    using namespace test;
    for (const bool littleEndian : {true, false}) {
        SCOPED_TRACE(littleEndian ? "little-endian" : "big-endian");
        const std::string jpeg = jpegWith(exifApp1(tiffBlock(
            {littleEndian,
             {asciiField(0x010F, "Canon"), shortField(0x0112, {8}), numberField(0x011A, 5, 4, {72, 1}, 2),
              asciiField(0x0132, "2021:01:02 03:04:05"), numberField(0x0213, 3, 2, {1, 2, 3})},
             {numberField(0x829A, 5, 4, {1, 250}, 2), numberField(0x9204, 10, 4, {0xFFFFFFFF, 3}, 2),
              numberField(0x8827, 3, 2, {100}), numberField(0xA002, 4, 4, {4032}),
              rawField(0x9000, 7, "0230"), numberField(0x9999, 8, 2, {0xFFFE}),
              numberField(0x9998, 9, 4, {0xFFFFFFFF}), numberField(0x9997, 1, 1, {1, 2, 255}),
              numberField(0x9996, 6, 1, {0xFF, 5}),
              numberField(0x9995, 11, 4, {std::bit_cast<std::uint32_t>(1.5f)}),
              numberField(0x9994, 12, 8, {std::bit_cast<std::uint64_t>(0.1)}),
              asciiField(0x9003, "2021:01:02 03:04:06")},
             {shortField(0x0112, {3}), numberField(0x0201, 4, 4, {1234})}})));
        EXPECT_GT(expectSameReading(jpeg), 15u);
    }
}

}  // namespace
}  // namespace imaging_basics
