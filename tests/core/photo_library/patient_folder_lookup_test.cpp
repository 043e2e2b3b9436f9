/*
 * Checks that looking up a patient's folder by id keeps matching the disk when one lookup object
 * answers many calls. The fixture makes a user folder with a single patient in a temporary
 * directory, and its lookup object lives for the whole test, so each later call runs against
 * whatever the earlier ones left in it. Between calls the tests rename, replace and remove folders
 * directly on disk, without telling the lookup.
 */
#include "src/core/photo_library/patient_folder_lookup.hpp"

#include <gtest/gtest.h>

#include "src/core/errors/invalid_state_error.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

class PatientFolderLookupTest : public ::testing::Test {
  protected:
    PatientFolderLookupTest() { fs::create_directories(user / "Jean Dupont patient_p1"); }

    std::string lookUp(std::string_view patientId) {
        return lookup.find(user, patientId).filename().string();
    }
    // Turns the exception into its message so that it can be compared; a lookup that succeeds
    // gives a text no expected message equals.
    std::string errorOf(std::string_view patientId) {
        try {
            lookUp(patientId);
        } catch (const InvalidStateError& error) {
            return error.message();
        }
        return "<no error>";
    }

    TempDir temp;
    // Built from temp, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    fs::path user = temp / "user_u1";
    PatientFolderLookup lookup;
};

TEST_F(PatientFolderLookupTest, FollowsFoldersRenamedOrRemovedSinceTheyWereFound) {
    EXPECT_EQ(lookUp("p1"), "Jean Dupont patient_p1");
    // Renamed (by the app or by hand): found again under its new name.
    fs::rename(user / "Jean Dupont patient_p1", user / "Jeanne Dupont patient_p1");
    EXPECT_EQ(lookUp("p1"), "Jeanne Dupont patient_p1");
    // Replaced by a file of the same name: not a folder any more.
    fs::rename(user / "Jeanne Dupont patient_p1", user / "patient_p1");
    // The path found last exists again, but as a file, so a check for mere existence would wrongly
    // accept it.
    writeFile(user / "Jeanne Dupont patient_p1", "not a folder");
    EXPECT_EQ(lookUp("p1"), "patient_p1");
    // Removed: not found, as by a fresh listing.
    fs::remove_all(user / "patient_p1");
    EXPECT_EQ(errorOf("p1"), "Patient folder not found: p1");
    fs::remove_all(user);
    EXPECT_EQ(errorOf("p1"), "User folder not found");
}

TEST_F(PatientFolderLookupTest, KeepsUsersAndPatientsApart) {
    fs::create_directories(temp / "user_u2" / "Other patient_p1");
    // "patient_p10" begins with "patient_p1", so ids must be compared whole; "p" below, a prefix
    // of both, must find nothing.
    fs::create_directories(user / "patient_p10");
    EXPECT_EQ(lookUp("p1"), "Jean Dupont patient_p1");
    EXPECT_EQ(lookUp("p10"), "patient_p10");
    EXPECT_EQ(lookup.find(temp / "user_u2", "p1").filename(), "Other patient_p1");
    EXPECT_EQ(errorOf("p"), "Patient folder not found: p");
}

TEST_F(PatientFolderLookupTest, StaysRightPastItsBound) {
    PatientFolderLookup small(4);
    EXPECT_EQ(small.find(user, "p1"), user / "Jean Dupont patient_p1");
    // More user folders than it remembers, one patient each.
    for (int i = 0; i < 10; ++i) {
        const fs::path other = temp / ("user_x" + std::to_string(i));
        fs::create_directories(other / "patient_p1");
        ASSERT_EQ(small.find(other, "p1"), other / "patient_p1");
    }
    fs::rename(user / "Jean Dupont patient_p1", user / "Jeanne Dupont patient_p1");
    EXPECT_EQ(small.find(user, "p1"), user / "Jeanne Dupont patient_p1");
    // Whether or not this folder is still remembered after ten others, the answer must be the
    // same.
    EXPECT_EQ(small.find(temp / "user_x7", "p1"), temp / "user_x7" / "patient_p1");
}

}  // namespace
}  // namespace quorvel::test
