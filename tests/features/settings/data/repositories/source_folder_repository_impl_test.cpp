/*
 * Checks that the source folder path is stored, read back and cleared through the preferences
 * without being altered.
 */
#include "src/features/settings/data/repositories/source_folder_repository_impl.hpp"

#include <gtest/gtest.h>

#include "src/core/platform/in_memory_preferences.hpp"

namespace quorvel {
namespace {

TEST(SourceFolderRepositoryImpl, StoresThePathUnchangedUnderItsKey) {
    InMemoryPreferences preferences;
    SourceFolderRepositoryImpl repository(preferences);
    EXPECT_EQ(repository.getSourceFolderPath(), std::nullopt);

    // The ".." and the trailing space would be lost if the path were normalised or trimmed.
    repository.setSourceFolderPath("relative/../not checked ");
    EXPECT_EQ(repository.getSourceFolderPath(), "relative/../not checked ");
    // Reads the preference directly, which pins the key: under a different one, paths already
    // stored would not be found.
    EXPECT_EQ(preferences.getString("source_folder_path"), "relative/../not checked ");

    repository.clearSourceFolderPath();
    EXPECT_EQ(repository.getSourceFolderPath(), std::nullopt);
}

}  // namespace
}  // namespace quorvel
