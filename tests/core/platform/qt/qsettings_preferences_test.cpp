/*
 * Checks that a string stored through one QSettingsPreferences object is read back by another,
 * lands in a file under the configuration folder named by the environment, and reads as nullopt
 * once removed.
 */
#include "src/core/platform/qt/qsettings_preferences.hpp"

#include <QCoreApplication>
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace quorvel {
namespace {

TEST(QSettingsPreferences, PersistsUnderXdgConfigHome) {
    test::TempDir dir;
    // Set with both names before the object is built: together they form the path checked below.
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    QCoreApplication::setOrganizationName("Quorvel");
    QCoreApplication::setApplicationName("quorvel_server_test");

    QSettingsPreferences preferences;
    preferences.setString("source_folder_path", "/srv/photos é");
    EXPECT_EQ(QSettingsPreferences().getString("source_folder_path"), "/srv/photos é")
        << "read by a new instance";
    EXPECT_TRUE(std::filesystem::exists(dir / "Quorvel" / "quorvel_server_test.conf"));

    preferences.remove("source_folder_path");
    EXPECT_EQ(preferences.getString("source_folder_path"), std::nullopt);
}

}  // namespace
}  // namespace quorvel
