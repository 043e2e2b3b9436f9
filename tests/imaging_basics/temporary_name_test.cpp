/*
 * Checks how a temporary file name is made from a final name and an 8-character id: a dot, the
 * name, a dot, the id, then ".tmp". A name too long for the file system loses characters at its
 * end, while the id and ".tmp" stay whole. Lengths are counted in units of the system's paths, but
 * the checks cut and compare UTF-8 text, so utf8Of brings each result back to UTF-8 first.
 */
#include "imaging_basics/files/temporary_name.hpp"

#include <gtest/gtest.h>

namespace imaging_basics {
namespace {

namespace fs = std::filesystem;

std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t index = 0; index < times; ++index) {
        out += text;
    }
    return out;
}

// u8string() gives UTF-8 whatever the path's own encoding; its char8_t units are copied one by one
// into a plain string that can be compared with narrow literals.
std::string utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

TEST(TemporaryName, HidesTheNameBehindADotAndEndsInTmp) {
    EXPECT_EQ(utf8Of(temporaryFileName(fs::path("IMG_1_1700000000000_thumb.jpg"), "0a1b2c3d")),
              ".IMG_1_1700000000000_thumb.jpg.0a1b2c3d.tmp");
    EXPECT_EQ(utf8Of(temporaryFileName(std::string_view("Émile Zoé.jpg"), "01234567")),
              ".Émile Zoé.jpg.01234567.tmp");
    // With an empty name the two dots meet, which leaves exactly the 14 units that the scheme adds
    // to a name.
    EXPECT_EQ(utf8Of(temporaryFileName(std::string_view(""), "01234567")), "..01234567.tmp");
    EXPECT_EQ(temporaryNameExtraUnits, std::string_view("..01234567.tmp").size());
}

// In the units of the system's paths (bytes here, UTF-16 units on Windows), a long name is shortened to
// fit, on a character boundary: what is kept is the start of the name, whole characters only.
TEST(TemporaryName, ShortensALongNameToFitTheFileSystemNeverSplittingACharacter) {
    struct Case {
        const char* name;
        std::string text;
        // Units by which the whole temporary name must stay below the file system's maximum.
        std::size_t reserved;
    };
    const std::vector<Case> cases = {
        {"short", "photo.jpg", 0},
        {"ASCII, just fitting", repeated("a", maxFileNameUnits - temporaryNameExtraUnits), 0},
        {"ASCII, one over", repeated("a", maxFileNameUnits - temporaryNameExtraUnits + 1), 0},
        {"ASCII, long", repeated("a", 300), 0},
        {"ASCII, with units reserved", repeated("a", 300), temporaryNameExtraUnits},
        {"two-byte characters", repeated("é", 200), 0},
        {"three-byte characters", repeated("€", 200), 0},
        {"characters outside the basic plane", repeated("😀", 100), 0},
        {"mixed", "x" + repeated("😀é", 80), temporaryNameExtraUnits},
        {"reserving more than there is", "photo.jpg", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path temporary = temporaryFileName(std::string_view(c.text), "01234567", c.reserved);
        // The sum is compared first because subtracting a reserve of 1000 from a smaller unsigned
        // maximum would wrap around. When nothing is left for the name, the limit is the size of
        // the added parts alone.
        const std::size_t limit = c.reserved + temporaryNameExtraUnits < maxFileNameUnits
                                      ? maxFileNameUnits - c.reserved
                                      : temporaryNameExtraUnits;
        EXPECT_LE(temporary.native().size(), limit);
        const std::string text = utf8Of(temporary);  // throws on a split character on Windows
        ASSERT_TRUE(text.starts_with(".") && text.ends_with(".01234567.tmp"));
        // Takes off the leading dot and the 13 characters at the end. The added parts are ASCII,
        // so their count is the same in bytes as in path units.
        const std::string kept = text.substr(1, text.size() - temporaryNameExtraUnits);
        EXPECT_TRUE(c.text.starts_with(kept));
        if (kept.size() == c.text.size()) {
            continue;
        }
        // Whole characters, as many as fit: the next one would not have.
        const auto continues = [&](std::size_t at) {
            // In UTF-8, bytes of the form 10xxxxxx continue a character. A cut in front of one
            // would split it.
            return at < c.text.size() && (static_cast<unsigned char>(c.text[at]) & 0xC0) == 0x80;
        };
        EXPECT_FALSE(continues(kept.size()));
        // Moves to the end of the first character dropped: after 240 kept bytes of three-byte
        // characters, next goes from 241 to 243. Adding that character must break the limit, or
        // the name was cut too short.
        std::size_t next = kept.size() + 1;
        while (continues(next)) {
            ++next;
        }
        const fs::path withOneMore(
            std::u8string(c.text.begin(), c.text.begin() + static_cast<std::ptrdiff_t>(next)));
        EXPECT_GT(withOneMore.native().size() + temporaryNameExtraUnits, limit);
    }
}

TEST(TemporaryName, KeepsTheNameInThePathsOwnEncoding) {
    const fs::path name(u8"Zoé 😀.jpg");
    const fs::path temporary = temporaryFileName(name, "89abcdef");
    // Comparing the native strings shows a change of encoding that a comparison through UTF-8
    // could hide.
    EXPECT_EQ(temporary.native(), fs::path(u8".Zoé 😀.jpg.89abcdef.tmp").native());
}

}  // namespace
}  // namespace imaging_basics
