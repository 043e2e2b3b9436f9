/*
 * Checks that MimeTypeTable finds a type from a file extension whatever its letter case, and gives
 * nullopt for an extension it does not know.
 */
#include "src/features/api_server/data/utils/mime_type_table.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(MimeTypeTable, KnowsTheCommonImageTypesInAnyLetterCase) {
    EXPECT_EQ(MimeTypeTable::lookup(".jpg"), "image/jpeg");
    EXPECT_EQ(MimeTypeTable::lookup(".JPEG"), "image/jpeg");
    EXPECT_EQ(MimeTypeTable::lookup(".Png"), "image/png");
    EXPECT_EQ(MimeTypeTable::lookup(".heic"), "image/heic");
    EXPECT_EQ(MimeTypeTable::lookup(".3gp"), "video/3gpp");
    EXPECT_EQ(MimeTypeTable::lookup(".webp"), "image/webp");
    EXPECT_EQ(MimeTypeTable::lookup(".tif"), "image/tiff");
    EXPECT_EQ(MimeTypeTable::lookup(".raw"), std::nullopt);
    EXPECT_EQ(MimeTypeTable::lookup(""), std::nullopt);
    EXPECT_EQ(MimeTypeTable::lookup("."), std::nullopt);
    // The leading dot is part of the key, so a bare "jpg" finds nothing although ".jpg" does.
    EXPECT_EQ(MimeTypeTable::lookup("jpg"), std::nullopt);
}

}  // namespace
}  // namespace quorvel
