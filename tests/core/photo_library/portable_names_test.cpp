/*
 * Checks the text rules that make a file name acceptable to Windows: replacing refused characters,
 * avoiding device names and dropping trailing dots and spaces. Each rule has its own table and is
 * tested alone; all work on UTF-8 bytes, and valid accented letters and emoji pass unchanged.
 */
#include "src/core/photo_library/portable_names.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(PortableNames, ReplaceTheCharactersWindowsRefuses) {
    struct Case {
        std::string text;
        std::string replaced;
    };
    // A refused character becomes one "_" however many bytes it has: C2 80 gives one. Bytes that
    // form no character are replaced singly, so the three bytes ED A0 80 give three.
    const std::vector<Case> cases{
        {"<>:\"/\\|?*", "_________"},
        {"A\001B", "A_B"},
        {std::string("a\0b", 3), "a_b"},
        {"tab\there\nline\x1F", "tab_here_line_"},
        {"del\x7F", "del_"},
        {"c1\xC2\x80x\xC2\x9F", "c1_x_"},                                // U+0080 and U+009F
        {"Zo\xC3\xA9 \xC2\xA0\xC2\xB9", "Zo\xC3\xA9 \xC2\xA0\xC2\xB9"},  // é, no-break space, ¹: kept
        {"\xF0\x9F\x98\x80 O'Neil-Smith.", "\xF0\x9F\x98\x80 O'Neil-Smith."},
        // Bytes of no UTF-8 character, one "_" each: a Windows name cannot hold them.
        {"caf\xE9.jpg", "caf_.jpg"},  // Latin-1 é
        {"cut\xC2", "cut_"},
        {"\xED\xA0\x80", "___"},  // a surrogate
        {"\xC0\xAF", "__"},       // an overlong "/"
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replaced);
        EXPECT_EQ(PortableNames::replaceRefusedCharacters(c.text), c.replaced);
    }
}

TEST(PortableNames, TellDeviceNamesWhateverFollowsTheirFirstDot) {
    struct Case {
        std::string name;
        std::string avoided;  // the name itself when it is not a device
    };
    // The part before the first dot is compared, ignoring case and trailing spaces, and the
    // underscore goes directly after the device's letters: "PRN .jpg" gives "PRN_ .jpg". COM and
    // LPT need exactly one digit, which may be a superscript.
    const std::vector<Case> cases{
        {"CON", "CON_"},
        {"con.jpg", "con_.jpg"},
        {"Nul.tar.gz", "Nul_.tar.gz"},
        {"aux.", "aux_."},
        {"PRN .jpg", "PRN_ .jpg"},
        {"COM1", "COM1_"},
        {"com0.x_1.jpg", "com0_.x_1.jpg"},
        {"LpT9.jpeg", "LpT9_.jpeg"},
        {"COM\xC2\xB9.jpg", "COM\xC2\xB9_.jpg"},  // COM¹
        {"lpt\xC2\xB3", "lpt\xC2\xB3_"},          // LPT³
        // Not devices:
        {"CONSOLE.jpg", "CONSOLE.jpg"},
        {"CON_1700000000000.jpg", "CON_1700000000000.jpg"},
        {"CON patient_abc", "CON patient_abc"},
        {" CON.jpg", " CON.jpg"},
        {".CON", ".CON"},
        {"COM10.jpg", "COM10.jpg"},
        {"COM.jpg", "COM.jpg"},
        {"LPT\xC2\xB4.jpg", "LPT\xC2\xB4.jpg"},  // ´ is no digit
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PortableNames::isDeviceName(c.name), c.avoided != c.name);
        EXPECT_EQ(PortableNames::avoidDeviceName(c.name), c.avoided);
        // An avoided name is no device any more, so applying the rule again adds no second
        // underscore.
        EXPECT_FALSE(PortableNames::isDeviceName(c.avoided));
    }
}

TEST(PortableNames, DropTrailingDotsAndSpaces) {
    struct Case {
        std::string name;
        std::string kept;
    };
    // Dots and spaces are dropped in any mixture, but only at the end. A name made of nothing else
    // becomes empty, which callers have to expect.
    const std::vector<Case> cases{
        {"scan.jpg", "scan.jpg"},
        {"scan.jpg ", "scan.jpg"},
        {"photo.", "photo"},
        {"a. . .", "a"},
        {" a .b", " a .b"},
        {"...", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PortableNames::withoutTrailingDotsAndSpaces(c.name), c.kept);
    }
}

}  // namespace
}  // namespace quorvel
