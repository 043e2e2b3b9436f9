/*
 * Parses small TIFF blocks built in memory and checks which entries ExifDirectories lists, how
 * their values read and which directory each is filed under. The tests share one path: tiffBlock
 * lays out the fields of the main image, the Exif directory and the thumbnail, the constructor
 * reads the directories from a view of that string, and find or entries gives the results.
 * Readable entries point into the block itself, so the string is kept in a variable that outlives
 * the parser. The damage tests patch fixed offsets, which ties them to the builder's little-endian
 * layout and entry order.
 */
#include "imaging_basics/exif/exif_directories.hpp"

#include <bit>
#include <optional>

#include <gtest/gtest.h>

#include "tests/imaging_basics/tiff_block_builder.hpp"

namespace imaging_basics {
namespace {

using test::bytesOf;
using test::Field;
using test::TiffLayout;

// One tag carries all the types, so only the type, the count and the bytes decide how a value
// reads.
constexpr std::uint16_t unnamedTag = 0x9999;

TEST(ExifDirectories, ReadsEveryTypeInEitherByteOrder) {
    struct Case {
        const char* name;
        Field field;
        std::string printable;
        std::vector<std::int64_t> integers;
    };
    // Numbers are given as bit patterns: 0xFFFE as an SSHORT must come back as -2. Up to four
    // bytes of value sit in the entry itself, more go elsewhere in the block: one SHORT takes 2
    // bytes, three take 6. The integer list is empty for text, fractions, floating point and
    // UNDEFINED. The padded ASCII needs its explicit length, or the string would end at the first
    // NUL.
    const std::vector<Case> cases = {
        {"ASCII", test::asciiField(unnamedTag, "Canon"), "Canon", {}},
        {"ASCII padded with NULs", test::rawField(unnamedTag, 2, std::string("SONY\0\0", 6)), "SONY", {}},
        {"ASCII of four characters, inline", test::asciiField(unnamedTag, "EOS"), "EOS", {}},
        {"BYTE", test::numberField(unnamedTag, 1, 1, {1, 255}), "1 255", {1, 255}},
        {"SBYTE", test::numberField(unnamedTag, 6, 1, {0xFF, 5}), "-1 5", {-1, 5}},
        {"SHORT", test::shortField(unnamedTag, {6}), "6", {6}},
        {"SHORTs out of line", test::shortField(unnamedTag, {1, 65535, 3}), "1 65535 3", {1, 65535, 3}},
        {"LONG", test::numberField(unnamedTag, 4, 4, {70000}), "70000", {70000}},
        {"SSHORT", test::numberField(unnamedTag, 8, 2, {0xFFFE}), "-2", {-2}},
        {"SLONG", test::numberField(unnamedTag, 9, 4, {0xFFFFFFFF}), "-1", {-1}},
        {"IFD", test::numberField(unnamedTag, 13, 4, {26}), "26", {26}},
        {"RATIONAL", test::numberField(unnamedTag, 5, 4, {72, 1, 300, 7}, 2), "72/1 300/7", {}},
        {"SRATIONAL", test::numberField(unnamedTag, 10, 4, {0xFFFFFFFF, 3}, 2), "-1/3", {}},
        {"UNDEFINED", test::rawField(unnamedTag, 7, "0230"), "48 50 51 48", {}},
        {"FLOAT", test::numberField(unnamedTag, 11, 4, {std::bit_cast<std::uint32_t>(1.5f)}), "1.5", {}},
        {"DOUBLE", test::numberField(unnamedTag, 12, 8, {std::bit_cast<std::uint64_t>(0.1)}), "0.1", {}},
    };
    for (const bool littleEndian : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (littleEndian ? ", little-endian" : ", big-endian"));
            const std::string tiff = test::tiffBlock({littleEndian, {c.field}, {}, {}});
            const ExifDirectories directories(bytesOf(tiff));
            const ExifEntry* entry = directories.find(ExifDirectory::image, unnamedTag);
            // ASSERT, because the lines below dereference the entry; a failure ends the whole
            // test, not just this case.
            ASSERT_NE(entry, nullptr);
            ASSERT_TRUE(entry->readable());
            EXPECT_EQ(entry->type, c.field.type);
            EXPECT_EQ(entry->count, c.field.count);
            EXPECT_EQ(directories.printable(*entry), c.printable);
            EXPECT_EQ(directories.integers(*entry), c.integers);
            EXPECT_EQ(ExifDirectories::text(*entry).has_value(), c.field.type == 2);
        }
    }
}

TEST(ExifDirectories, ReadsTheMainImageTheExifDirectoryAndTheThumbnailApart) {
    // Orientation is stored twice, 6 for the main image and 8 for the thumbnail, so that mixing up
    // the directories would show as a wrong number.
    const std::string tiff =
        test::tiffBlock({false,
                         {test::asciiField(0x010F, "Canon"), test::shortField(0x0112, {6})},
                         {test::asciiField(0x9003, "2021:01:02 03:04:05")},
                         {test::shortField(0x0112, {8})}});
    const ExifDirectories directories(bytesOf(tiff));
    std::vector<std::pair<ExifDirectory, std::uint16_t>> read;
    for (const ExifEntry& entry : directories.entries()) {
        read.emplace_back(entry.directory, entry.tag);
    }
    const std::vector<std::pair<ExifDirectory, std::uint16_t>> expected = {
        {ExifDirectory::image, 0x010F}, {ExifDirectory::image, 0x0112},
        {ExifDirectory::image, 0x8769},  // the pointer to the Exif directory
        {ExifDirectory::exif, 0x9003},  {ExifDirectory::thumbnail, 0x0112},
    };
    EXPECT_EQ(read, expected);
    EXPECT_EQ(directories.integers(*directories.find(ExifDirectory::image, 0x0112)),
              std::vector<std::int64_t>{6});
    EXPECT_EQ(directories.integers(*directories.find(ExifDirectory::thumbnail, 0x0112)),
              std::vector<std::int64_t>{8});
    // A lookup stays within the directory asked for, even when both others hold the tag.
    EXPECT_EQ(directories.find(ExifDirectory::exif, 0x0112), nullptr);
}

// Writes the low byte first, so it suits only blocks built as little-endian; the caller must keep
// both bytes inside the string.
void set16(std::string& tiff, std::size_t at, std::uint16_t value) {
    tiff[at] = static_cast<char>(value & 0xFF);
    tiff[at + 1] = static_cast<char>(value >> 8);
}

void set32(std::string& tiff, std::size_t at, std::uint32_t value) {
    set16(tiff, at, static_cast<std::uint16_t>(value & 0xFFFF));
    set16(tiff, at + 2, static_cast<std::uint16_t>(value >> 16));
}

TEST(ExifDirectories, KeepsWhatItCanReadOfDamagedBlocksNeverReadingOutsideThem) {
    // IFD0 at 8: Make (out of line), Orientation, Model (inline), the Exif pointer; then its link to IFD1.
    const std::string good = test::tiffBlock(
        {true,
         {test::asciiField(0x010F, "Canon"), test::shortField(0x0112, {6}), test::asciiField(0x0110, "EOS")},
         {test::asciiField(0x9003, "2021:01:02 03:04:05")},
         {test::shortField(0x0112, {8})}});
    // The 8-byte header and the 2-byte entry count put the first entry at 10. Each entry takes 12
    // bytes: tag at +0, type at +2, count at +4, value or offset at +8. Entry 3, the Exif pointer,
    // is thus at 46.
    const auto entryAt = [](std::size_t index) {
        return std::size_t{10} + 12 * index;
    };
    // The link follows the four entries, at 10 + 48 = 58; another field in the main image would
    // move it.
    const std::size_t link = entryAt(4);
    std::uint32_t exifOffset = 0;
    for (std::size_t index = 0; index < 4; ++index) {
        // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended into
        // the higher bits.
        exifOffset |= std::uint32_t{static_cast<unsigned char>(good[entryAt(3) + 8 + index])} << (8 * index);
    }
    const auto damaged = [&](auto change) {
        std::string tiff = good;
        change(tiff);
        return tiff;
    };
    struct Case {
        const char* name;
        std::string tiff;
        std::optional<std::string> make;  // readable Make
        bool makeEntry;                   // a Make entry, readable or not
        std::optional<std::int64_t> orientation;
        bool exif;
        bool thumbnail;
    };
    // Make's text takes 6 bytes with its NUL, so at offset size - 5 it ends one byte too far. A
    // count of 0xFFFFFFFF added to an offset in 32 bits would wrap round and seem to fit. With
    // 0x4000 entries declared, those present are still read, but the link would come 196608 bytes
    // after the first entry, so the thumbnail is lost. Cut at entryAt(2) = 34, the block keeps two
    // whole entries: Orientation is inline and survives, Make's text is gone.
    const std::vector<Case> cases = {
        {"intact", good, "Canon", true, 6, true, true},
        {"value offset beyond the block", damaged([&](std::string& t) { set32(t, entryAt(0) + 8, 0x7F7F); }),
         std::nullopt, true, 6, true, true},
        {"value reaching one byte past the block",
         damaged([&](std::string& t) { set32(t, entryAt(0) + 8, static_cast<std::uint32_t>(t.size() - 5)); }),
         std::nullopt, true, 6, true, true},
        {"huge count", damaged([&](std::string& t) { set32(t, entryAt(0) + 4, 0xFFFFFFFF); }), std::nullopt,
         true, 6, true, true},
        {"unknown type", damaged([&](std::string& t) { set16(t, entryAt(0) + 2, 99); }), std::nullopt, true,
         6, true, true},
        {"no values", damaged([&](std::string& t) { set32(t, entryAt(1) + 4, 0); }), "Canon", true,
         std::nullopt, true, true},
        {"directory running past the block", damaged([&](std::string& t) { set16(t, 8, 0x4000); }), "Canon",
         true, 6, true, false},
        {"block cut inside IFD0", good.substr(0, entryAt(2)), std::nullopt, true, 6, false, false},
        {"block cut inside an entry", good.substr(0, entryAt(1) + 6), std::nullopt, true, std::nullopt, false,
         false},
        {"Exif pointer to IFD0 (a loop)", damaged([&](std::string& t) { set32(t, entryAt(3) + 8, 8); }),
         "Canon", true, 6, false, true},
        {"IFD1 link to IFD0 (a loop)", damaged([&](std::string& t) { set32(t, link, 8); }), "Canon", true, 6,
         true, false},
        {"IFD1 link to the Exif directory", damaged([&](std::string& t) { set32(t, link, exifOffset); }),
         "Canon", true, 6, true, false},
        {"IFD1 link beyond the block", damaged([&](std::string& t) { set32(t, link, 0xFFFFFFF0); }), "Canon",
         true, 6, true, false},
        {"Exif pointer of a text type", damaged([&](std::string& t) { set16(t, entryAt(3) + 2, 2); }),
         "Canon", true, 6, false, true},
        {"not TIFF", damaged([](std::string& t) { t[0] = 'X'; }), std::nullopt, false, std::nullopt, false,
         false},
        {"wrong magic number", damaged([](std::string& t) { t[2] = 43; }), std::nullopt, false, std::nullopt,
         false, false},
        {"IFD0 beyond the block", damaged([](std::string& t) { set32(t, 4, 0xFFFFFFF0); }), std::nullopt,
         false, std::nullopt, false, false},
        {"header only", good.substr(0, 8), std::nullopt, false, std::nullopt, false, false},
        {"shorter than a header", good.substr(0, 7), std::nullopt, false, std::nullopt, false, false},
        {"empty", "", std::nullopt, false, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExifDirectories directories(bytesOf(c.tiff));
        const ExifEntry* make = directories.find(ExifDirectory::image, 0x010F);
        EXPECT_EQ(make != nullptr, c.makeEntry);
        EXPECT_EQ(make != nullptr ? ExifDirectories::text(*make) : std::nullopt, c.make);
        const ExifEntry* orientation = directories.find(ExifDirectory::image, 0x0112);
        const auto values =
            orientation != nullptr ? directories.integers(*orientation) : std::vector<std::int64_t>{};
        // A missing entry and one with a count of 0 both come out as no orientation.
        EXPECT_EQ(values.empty() ? std::nullopt : std::optional(values.front()), c.orientation);
        EXPECT_EQ(directories.find(ExifDirectory::exif, 0x9003) != nullptr, c.exif);
        // When the IFD1 link leads back to IFD0, reading that directory again would file the main
        // Orientation under the thumbnail; the expected false rules that out.
        EXPECT_EQ(directories.find(ExifDirectory::thumbnail, 0x0112) != nullptr, c.thumbnail);
        for (const ExifEntry& entry : directories.entries()) {
            if (entry.readable()) {  // inside the block (checked under AddressSanitizer too)
                EXPECT_GE(entry.data.data(), bytesOf(c.tiff).data());
                EXPECT_LE(entry.data.data() + entry.data.size(), bytesOf(c.tiff).data() + c.tiff.size());
                (void)directories.printable(entry);
            }
        }
    }
}

TEST(ExifDirectories, FindsTheFirstEntryOfATagEvenWhenItCannotBeRead) {
    std::string tiff = test::tiffBlock(
        {true, {test::asciiField(0x010F, "Nikon"), test::asciiField(0x010F, "Apple")}, {}, {}});
    set32(tiff, 10 + 8, 0x7F7F);  // the first one's text lies outside the block
    const ExifDirectories directories(bytesOf(tiff));
    // The lookup does not move on to a readable duplicate; a caller who wants one has to go
    // through entries, which lists both.
    const ExifEntry* make = directories.find(ExifDirectory::image, 0x010F);
    ASSERT_NE(make, nullptr);
    EXPECT_FALSE(make->readable());
    EXPECT_EQ(directories.entries().size(), 2u);
    EXPECT_EQ(ExifDirectories::text(directories.entries()[1]), "Apple");
}

}  // namespace
}  // namespace imaging_basics
