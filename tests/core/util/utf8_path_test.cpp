/*
 * Checks that UTF-8 text and file system paths convert into each other without loss, in memory and
 * on disk. Paths made from char8_t literals give the expected values, since the language defines
 * their encoding.
 */
#include "src/core/util/utf8_path.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/entry_names.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// The path that char8_t text names is the reference: it is UTF-8 on every system. On Linux every check
// holds for plain `char` conversions too; on Windows those go through the code page and fail.
struct Utf8Case {
    const char* label;
    std::u8string text;
};

// Copies the code units one by one without converting, so the expected bytes do not depend on the
// functions under test.
std::string bytesOf(const std::u8string& text) {
    return {text.begin(), text.end()};
}

TEST(Utf8Path, ConvertsUtf8TextBothWays) {
    const std::vector<Utf8Case> cases{
        {"ASCII", u8"IMG_0001.jpg"},
        {"accented", u8"Zoé Müller patient_1"},
        {"CJK", u8"山田 太郎"},
        {"emoji (outside the BMP)", u8"😀_1700000000000.jpg"},
        {"empty", u8""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string utf8 = bytesOf(c.text);
        // native() gives the system's own form of the path, so the comparison involves no further
        // conversion that could hide an error.
        EXPECT_EQ(pathFromUtf8(utf8).native(), fs::path(c.text).native());
        EXPECT_EQ(utf8Of(fs::path(c.text)), utf8);
        EXPECT_EQ(utf8Of(pathFromUtf8(utf8)), utf8);
    }
}

TEST(Utf8Path, GivesTheUtf8BytesOfEachName) {
    EXPECT_EQ(bytesOf(pathFromUtf8("\xC3\xA9").u8string()), bytesOf(u8"é"));
    // Two steps up from the photo, past "medias", lead to the patient's folder.
    const fs::path photo = pathFromUtf8("user_1/Zo\xC3\xA9 patient_a/medias/\xE5\xB1\xB1_1.jpg");
    EXPECT_EQ(utf8Of(photo.filename()), "\xE5\xB1\xB1_1.jpg");
    EXPECT_EQ(utf8Of(photo.parent_path().parent_path().filename()), "Zo\xC3\xA9 patient_a");
    EXPECT_EQ(utf8Of(photo.stem()), "\xE5\xB1\xB1_1");
}

TEST(Utf8Path, NamesFilesOnDiskAsTheTextSays) {
    test::TempDir dir;
    const std::vector<std::u8string> names{u8"Zoé Müller patient_1", u8"山田 太郎", u8"😀.jpg"};
    for (const auto& name : names) {
        // Written through the converted path and looked up through the reference path: both must
        // name the same entry.
        test::writeFile(dir.path() / pathFromUtf8(bytesOf(name)), "x");
        EXPECT_TRUE(fs::is_regular_file(dir.path() / fs::path(name))) << bytesOf(name);
    }
    // The full list also shows any extra entry under a wrongly converted name. The names stand in
    // byte order, starting with 0x5A, 0xE5 and 0xF0.
    EXPECT_EQ(test::entryNames(dir.path()),
              (std::vector<std::string>{bytesOf(u8"Zoé Müller patient_1"), bytesOf(u8"山田 太郎"),
                                        bytesOf(u8"😀.jpg")}));
}

}  // namespace
}  // namespace quorvel
