/*
 * Checks the preferences store against the exact text of its JSON file as well as through its
 * getters. Values are set on one instance and often read through a fresh one, which shows that
 * they reached the disk and not just the object. The later tests start from damaged content, a
 * folder that cannot be made and a write that runs out of room, and check what is left on disk
 * each time.
 */
#include "src/core/platform/json_file_preferences.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/entry_names.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

constexpr const char* sourceFolderKey = "source_folder_path";
constexpr const char* channelKey = "update_channel";
constexpr const char* launchKey = "launch_at_startup_initialized";

TEST(JsonFilePreferences, AValueSetIsReadByANewInstanceFromACompactFileInAFolderItMakes) {
    test::TempDir dir;
    const fs::path file = dir / "Quorvel" / "quorvel_server" / JsonFilePreferences::fileName;
    JsonFilePreferences preferences(file);
    EXPECT_EQ(preferences.getString(sourceFolderKey), std::nullopt);
    // Removing a key that was not stored must not save: a save here would create the two missing
    // folder levels and an empty object in them.
    preferences.remove(sourceFolderKey);
    EXPECT_FALSE(fs::exists(dir / "Quorvel")) << "nothing written before a value is set";

    preferences.setString(sourceFolderKey, "D:\\Photos \"cabinet\" é");
    preferences.setString(channelKey, "beta");
    preferences.setString(sourceFolderKey, "D:\\Photos é");  // replaced where it was
    EXPECT_EQ(JsonFilePreferences(file).getString(sourceFolderKey), "D:\\Photos é");
    EXPECT_EQ(JsonFilePreferences(file).getString(channelKey), "beta");
    EXPECT_EQ(test::readFile(file), R"({"source_folder_path":"D:\\Photos é","update_channel":"beta"})");
    // A leftover temporary file from one of the saves would show up as a second name here.
    EXPECT_EQ(test::entryNames(file.parent_path()), std::vector<std::string>{"preferences.json"});

    preferences.remove(sourceFolderKey);
    EXPECT_EQ(JsonFilePreferences(file).getString(sourceFolderKey), std::nullopt);
    EXPECT_EQ(test::readFile(file), R"({"update_channel":"beta"})");
}

// What a file that holds no usable value reads as, and what setting another key then makes of it.
TEST(JsonFilePreferences, AnUnusableFileReadsAsAbsentAndIsKeptUntilAValueIsSet) {
    struct Case {
        const char* name;
        std::optional<std::string> content;  // none: no file
        std::optional<std::string> read;
        std::string afterSettingTheChannel;
    };
    // Content that is not a JSON object is dropped whole by the next save. Inside an object, a
    // value of the wrong type reads as absent but is carried over: {"source_folder_path":42} gives
    // nullopt, yet the 42 is still there after the channel is set.
    const std::vector<Case> cases{
        {"missing", std::nullopt, std::nullopt, R"({"update_channel":"beta"})"},
        {"empty", "", std::nullopt, R"({"update_channel":"beta"})"},
        {"broken JSON", R"({"source_folder_path":"D:\Pho)", std::nullopt, R"({"update_channel":"beta"})"},
        {"not an object", R"(["source_folder_path","D:\\Photos"])", std::nullopt,
         R"({"update_channel":"beta"})"},
        {"a number", R"({"source_folder_path":42})", std::nullopt,
         R"({"source_folder_path":42,"update_channel":"beta"})"},
        {"null", R"({"source_folder_path":null,"update_channel":"stable"})", std::nullopt,
         R"({"source_folder_path":null,"update_channel":"beta"})"},
        {"a text, spaced out", "{\n  \"source_folder_path\": \"D:\\\\Photos\"\n}\n", "D:\\Photos",
         R"({"source_folder_path":"D:\\Photos","update_channel":"beta"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path file = dir / JsonFilePreferences::fileName;
        if (c.content) {
            test::writeFile(file, *c.content);
        }
        JsonFilePreferences preferences(file);
        EXPECT_EQ(preferences.getString(sourceFolderKey), c.read);
        preferences.remove(launchKey);  // not there: nothing to change
        EXPECT_EQ(fs::exists(file), c.content.has_value());
        if (c.content) {
            // Byte for byte the same, so the remove did not rewrite the file: a rewrite would have
            // compacted the spaced out case and replaced the broken ones.
            EXPECT_EQ(test::readFile(file), *c.content);
        }
        preferences.setString(channelKey, "beta");
        EXPECT_EQ(test::readFile(file), c.afterSettingTheChannel);
        EXPECT_EQ(preferences.getString(channelKey), "beta");
    }
}

TEST(JsonFilePreferences, AFailedSaveSaysWhichFile) {
    test::TempDir dir;
    test::writeFile(dir / "blocker", "a file where the folder would be");
    // A regular file stands where the parent folder is needed, so the save fails whatever the
    // permissions of the user running the tests.
    const fs::path file = dir / "blocker" / JsonFilePreferences::fileName;
    try {
        JsonFilePreferences(file).setString(sourceFolderKey, "D:\\Photos");
        ADD_FAILURE() << "saved below a file";
    } catch (const fs::filesystem_error& error) {
        // The error names the preferences file itself, not the parent folder that could not be
        // made.
        EXPECT_EQ(error.path1(), file);
        EXPECT_NE(std::string(error.what()).find("Cannot save the preferences"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(test::readFile(dir / "blocker"), "a file where the folder would be");
}

TEST(JsonFilePreferences, ASaveOntoAFullDiskLosesNothing) {
    QUORVEL_SKIP_WITHOUT_FILE_SIZE_LIMIT();
    test::TempDir dir;
    const fs::path file = dir / "settings" / JsonFilePreferences::fileName;
    JsonFilePreferences preferences(file);
    preferences.setString(sourceFolderKey, "D:\\Photos");
    const std::string stored = test::readFile(file);
    {
        // The new value alone is 4096 bytes against a limit of 1024, so the save cannot fit. The
        // block ends the limit before the checks below.
        test::FileSizeLimit limit(1024);
        EXPECT_THROW(preferences.setString(channelKey, std::string(4096, 'x')), fs::filesystem_error);
    }
    EXPECT_EQ(test::readFile(file), stored);
    // Asked of the same instance: a failed save must not cost it the values it already had.
    EXPECT_EQ(preferences.getString(sourceFolderKey), "D:\\Photos");
    EXPECT_EQ(test::entryNames(file.parent_path()), std::vector<std::string>{"preferences.json"});
}

}  // namespace
}  // namespace quorvel
