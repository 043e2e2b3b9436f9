/*
 * Checks how paths are split into name, extension and stem, and which ids may serve as the name of
 * one file or folder.
 */
#include "src/core/util/file_name_utils.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(FileNameUtils, PathConventions) {
    struct Case {
        std::string path;
        std::string fileName;
        std::string extension;
        std::string stem;
    };
    // Both kinds of slash separate folders on every system. The last dot starts the extension
    // unless it is the first character, so ".jpg" is all stem, while "name." has the extension
    // ".".
    const std::vector<Case> cases{
        {"C:\\photos\\a.jpg", "a.jpg", ".jpg", "a"},
        {"/x/y/a.b.JPG", "a.b.JPG", ".JPG", "a.b"},
        {".jpg", ".jpg", "", ".jpg"},
        {"name.", "name.", ".", "name"},
        {"scan", "scan", "", "scan"},
        {"dir/", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileNameUtils::fileName(c.path), c.fileName);
        EXPECT_EQ(FileNameUtils::extension(c.fileName), c.extension);
        EXPECT_EQ(FileNameUtils::stem(c.fileName), c.stem);
    }
}

TEST(FileNameUtils, IdsThatWouldLeaveTheirFolderNameNothing) {
    // The length is given for the last id because a plain literal would end at the zero and pass
    // as "a".
    for (const std::string& id :
         std::vector<std::string>{"../x", "..\\x", "a/b", ".", "..", std::string("a\0b", 3)}) {
        EXPECT_FALSE(FileNameUtils::isSafePathComponent(id)) << id;
    }
    // Only "." and ".." are special among names made of dots, so "..." is accepted.
    for (const std::string id : {"u x", "...", "IMG_1.jpg", "é", ".hidden"}) {
        EXPECT_TRUE(FileNameUtils::isSafePathComponent(id)) << id;
    }
}

TEST(FileNameUtils, IdsThatAreNotUtf8NameNothing) {
    // Every name of the store is UTF-8; on Windows no file name could hold these bytes.
    for (const std::string id : {"\xFF", "caf\xE9_1.jpg", "cut\xC3", "\xED\xA0\x80.jpg"}) {
        // Printed with escapes, as these bytes are not valid text.
        EXPECT_FALSE(FileNameUtils::isSafePathComponent(id)) << ::testing::PrintToString(id);
    }
}

}  // namespace
}  // namespace quorvel
