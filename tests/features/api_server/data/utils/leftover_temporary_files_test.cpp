/*
 * Builds a store folder holding half-written temporary files, ordinary files and one temporary
 * file newer than the cutoff, then checks what removeLeftoverTemporaryFiles deletes. Place, name
 * and age must all fit before a file goes. The returned count and the debug log lines are checked
 * against the same list of leftovers.
 */
#include "src/features/api_server/data/utils/leftover_temporary_files.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "src/core/platform/folder_entries.hpp"
#include "tests/support/fake_log_repository.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(LeftoverTemporaryFiles, RemovesWhatAnEndedProcessLeftWhereTheStoreWritesAndNothingElse) {
    TempDir source;
    const fs::path patient = source / "user_u1" / "Jean Dupont patient_p1";
    const std::vector<fs::path> leftovers = {
        source / "user_u1" / ".upload.1a2b3c4d.tmp",
        patient / "._patient_info.json.0badf00d.tmp",
        patient / "medias" / ".IMG_1_1684326151000.jpg.12345678.tmp",
        patient / "edited" / ".IMG_1_1684326151000.jpg.abcdef01.tmp",
        patient / "thumb" / ".IMG_1_1684326151000_thumb.jpg.deadbeef.tmp",
        patient / "preview" / ".IMG_1_1684326151000_preview.jpg.cafe0123.tmp",
    };
    const std::vector<fs::path> kept = {
        patient / "medias" / "IMG_1_1684326151000.jpg",   // a photo
        patient / "medias" / "notes.tmp",                  // not one of ours: no leading dot
        patient / "medias" / "deeper" / ".x.y.tmp",        // not a place the store writes to
        source / "other" / ".a.b.tmp",                      // not a user folder
    };
    for (const auto& file : leftovers) {
        writeFile(file, "half written");
    }
    for (const auto& file : kept) {
        writeFile(file, "x");
    }
    // One second ahead of now, so that the files just written count as older than the cutoff even
    // where file times are coarse.
    const auto cutoff = fs::file_time_type::clock::now() + 1s;
    // Written by the running process after it started: never touched.
    const fs::path ours = patient / "thumb" / ".IMG_2_thumb.jpg.00000000.tmp";
    writeFile(ours, "being written");
    // The time is set by hand because a file written now would fall before the cutoff and be
    // removed like the leftovers.
    fs::last_write_time(ours, cutoff + 1s);

    FakeLogRepository log;
    // An exact count also catches the removal of a file that is in neither list.
    EXPECT_EQ(removeLeftoverTemporaryFiles(source.path(), cutoff, log), leftovers.size());
    for (const auto& file : leftovers) {
        EXPECT_FALSE(fs::exists(file)) << file;
        EXPECT_TRUE(log.contains("[DEBUG] LeftoverTemporaryFiles: Removed " + utf8Of(storagePath(file)))) << file;
    }
    for (const auto& file : kept) {
        EXPECT_TRUE(fs::exists(file)) << file;
    }
    EXPECT_TRUE(fs::exists(ours));
    // A root folder that does not exist gives zero and no exception.
    EXPECT_EQ(removeLeftoverTemporaryFiles(source / "missing", cutoff, log), 0u);
}

}  // namespace
}  // namespace quorvel::test
