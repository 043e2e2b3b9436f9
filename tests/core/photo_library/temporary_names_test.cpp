#include "src/core/photo_library/temporary_names.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(TemporaryNames, HideTheHintBehindADotAndEndInTmp) {
    EXPECT_EQ(TemporaryNames::make("IMG_1.jpg", "0a1b2c3d"), ".IMG_1.jpg.0a1b2c3d.tmp");
    EXPECT_EQ(TemporaryNames::make("", "0a1b2c3d"), "..0a1b2c3d.tmp");
    EXPECT_EQ(TemporaryNames::overheadBytes, std::string("..0a1b2c3d.tmp").size());
}

TEST(TemporaryNames, CutALongHintSoThatTheNameFitsWithWhatIsReserved) {
    struct Case {
        std::string hint;
        std::size_t reserved;
        std::size_t size;  // of the name
    };
    const std::string ascii(300, 'a');
    std::string accents;
    while (accents.size() < 300) {
        accents += "\xC3\xA9";  // é, two bytes
    }
    const std::vector<Case> cases{
        {ascii, 0, 255},
        {ascii, 14, 241},
#ifndef _WIN32  // Windows counts UTF-16 units, one per "é" (the imaging basics' tests check it)
        {accents, 0, 254},  // 241 bytes would split a character: 240 kept
        {accents, 1, 254},  // 240 bytes: 120 characters
        {accents, 2, 252},  // 239 bytes would split one: 238 kept
#endif
        {std::string(10, 'a'), 0, 24},
        {ascii, 400, 14},  // nothing left for the hint
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string name = TemporaryNames::make(c.hint, "0a1b2c3d", c.reserved);
        EXPECT_EQ(name.size(), c.size);
        EXPECT_TRUE(name.starts_with("." + c.hint.substr(0, c.size - TemporaryNames::overheadBytes) + "."));
        EXPECT_TRUE(TemporaryNames::isTemporary(name));
    }
}

TEST(TemporaryNames, TellsTemporaryFilesFromRealOnes) {
    struct Case {
        std::string name;
        bool temporary;
    };
    const std::vector<Case> cases{
        {".upload.0a1b2c3d.tmp", true},
        {"._patient_info.json.0badf00d.tmp", true},
        {".a.tmp", true},
        {"..tmp", false},  // nothing between the dot and ".tmp"
        {".tmp", false},
        {"notes.tmp", false},  // not hidden: the practice's own file
        {".quorvel.lock", false},
        {".IMG_1.jpg.0a1b2c3d.TMP", false},
        {"IMG_1.jpg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TemporaryNames::isTemporary(c.name), c.temporary);
    }
}

}  // namespace
}  // namespace quorvel
