#include "src/core/photo_library/patient_folder_utils.hpp"

#include <gtest/gtest.h>

#include "src/core/photo_library/not_found_errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

TEST(PatientFolderUtils, FormatsFolderNames) {
    struct Case {
        std::string first;
        std::string last;
        std::string folder;
    };
    const std::vector<Case> cases{
        {"Jean", "Dupont", "Jean Dupont patient_abc"},
        {"  Marie \t  Claire ", "", "Marie Claire patient_abc"},
        {"", "Dupont", "Dupont patient_abc"},
        {" \n ", "\t", "patient_abc"},
        {"", "", "patient_abc"},
        {"Zoé", "A/B:C", "Zoé A_B_C patient_abc"},
        {"<>:\"/\\|?*", "x", "_________ x patient_abc"},
        {"Anne\xC2\xA0Marie", "O'Neil-Smith.", "Anne Marie O'Neil-Smith. patient_abc"},  // no-break space
        {"Li\xE3\x80\x80Wei", "x", "Li Wei x patient_abc"},                              // ideographic space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(PatientFolderUtils::formatPatientFolderName("abc", c.first, c.last), c.folder);
    }
}

TEST(PatientFolderUtils, ExtractsPatientIds) {
    struct Case {
        std::string folder;
        std::optional<std::string> id;
    };
    const std::vector<Case> cases{
        {"patient_abc", "abc"},
        {" patient_abc", std::nullopt},
        {"x patient_abc", "abc"},
        {"Patient_abc", std::nullopt},
        {"Jean Dupont patient_3f2c", "3f2c"},
        {"A patient_x patient_y", "x patient_y"},  // the first occurrence wins
        {"Photos", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(PatientFolderUtils::extractPatientIdFromFolderName(c.folder), c.id);
    }
    // A last name holding " patient_" makes a folder whose id is no longer the patient's.
    EXPECT_EQ(PatientFolderUtils::extractPatientIdFromFolderName(
                  PatientFolderUtils::formatPatientFolderName("id1", "Jean", "x patient_y")),
              "y patient_id1");
}

TEST(PatientFolderUtils, FindsThePatientFolderById) {
    test::TempDir dir;
    const fs::path user = dir / "user_u1";
    fs::create_directories(user / "Jean Dupont patient_b");
    fs::create_directories(user / "patient_old");
    fs::create_directories(user / "Photos");
    test::writeFile(user / "file patient_c", "not a folder");

    EXPECT_EQ(PatientFolderUtils::findPatientFolderByUuid(user, "b"), user / "Jean Dupont patient_b");
    EXPECT_EQ(PatientFolderUtils::findPatientFolderByUuid(user, "old"), user / "patient_old");
    EXPECT_EQ(PatientFolderUtils::findPatientFolder(user, "b"), user / "Jean Dupont patient_b");
    EXPECT_EQ(PatientFolderUtils::findPatientFolder(user, "old"), user / "patient_old");

    struct Case {
        fs::path userFolder;
        std::string patientId;
        std::string message;
        bool userMissing;
    };
    const std::vector<Case> failures{
        {user, "c", "Patient folder not found: c", false},
        {user, "B", "Patient folder not found: B", false},
        {user, "", "Patient folder not found: ", false},
        {dir / "user_nobody", "b", "User folder not found", true},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.message);
        try {
            PatientFolderUtils::findPatientFolderByUuid(c.userFolder, c.patientId);
            ADD_FAILURE() << "expected InvalidStateError";
        } catch (const UserNotFoundError& e) {
            EXPECT_TRUE(c.userMissing);
            EXPECT_EQ(e.message(), c.message);
        } catch (const PatientNotFoundError& e) {
            EXPECT_FALSE(c.userMissing);
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(PatientFolderUtils::findPatientFolder(c.userFolder, c.patientId), std::nullopt);
    }
}

}  // namespace
}  // namespace quorvel
