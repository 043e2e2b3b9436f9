/*
 * Checks how a patient's id and names become a folder name, how the id is read back from that
 * name, and how a folder is found by the id it carries. Most tests run a table of cases, with the
 * case's text as the trace so that a failure names its row. Formatting and extraction are also
 * checked as a pair, since finding a folder depends on the id surviving in its name. The search
 * tests build real folders in a temporary directory and compare the throwing search with the one
 * that returns an optional.
 */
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
    // Runs of white space become one space, and a blank name adds nothing, not even a separator: "
    // Marie \t  Claire " with no last name gives "Marie Claire patient_abc". The device rule looks
    // at the finished name up to its first dot, which is why "Con." gets an underscore and "Nul"
    // followed by "Aux" does not.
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
        {"A\001B", "C\x7F\xC2\x90", "A_B C__ patient_abc"},  // control characters, U+0090 included
        {std::string("A\0B", 3), "x", "A_B x patient_abc"},
        {"Con.", "Dupont", "Con_. Dupont patient_abc"},  // "Con" would name the console on Windows
        {"nul .", "x", "nul_ . x patient_abc"},
        {"Nul", "Aux", "Nul Aux patient_abc"},  // no dot: no device
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(PatientFolderUtils::formatPatientFolderName("abc", c.first, c.last), c.folder);
    }
}

// UTF-16 units of UTF-8 text: one per character, two for those above U+FFFF (4 bytes in UTF-8).
std::size_t utf16Units(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        // Where char is signed, a byte such as 0xF0 would be negative and the comparison with 0xF0
        // below would fail.
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of the form 10xxxxxx continue a character and add nothing, so é (C3 A9) counts 1 +
        // 0 = 1 and U+1F600 (F0 9F 98 80) counts 2 + 0 + 0 + 0 = 2. The text must be valid UTF-8
        // for this to hold.
        units += (byte & 0xC0) == 0x80 ? 0 : (byte >= 0xF0 ? 2 : 1);
    }
    return units;
}

std::string repeated(std::string_view text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

TEST(PatientFolderUtils, ShortensTheNamesSoThatTheFolderNameFitsAndKeepsTheIdWhole) {
    const std::string id = "0b6f4c1e-6a43-4f0c-9f5e-0d1b2c3d4e5f";
    const std::string tail = " patient_" + id;     // 45 bytes: 210 are left for the names
    const std::string e = "\xC3\xA9";              // é, 2 bytes, 1 UTF-16 unit
    const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600, 4 bytes, 2 UTF-16 units
    struct Case {
        std::string name;
        std::string first;
        std::string last;
        std::string names;  // in the folder name, before tail
    };
    // The names, with the space between them, get 210 bytes. 150 é take 300, so 105 stay and the
    // last name goes; 105 + 1 + 104 just fits, and one more byte is dropped. The 53rd emoji would
    // end at byte 212, so it goes whole and 208 bytes stay. 209 letters and the space make 210,
    // but the space is dropped because tail brings its own. The underscore added to "Con" counts
    // too: 5 + 205.
    const std::vector<Case> cases{
        {"150 e-acute", repeated(e, 150), "Dupont", repeated(e, 105)},
        {"exactly at the limit", std::string(105, 'a'), std::string(104, 'b'),
         std::string(105, 'a') + " " + std::string(104, 'b')},
        {"one byte over", std::string(105, 'a'), std::string(105, 'b'),
         std::string(105, 'a') + " " + std::string(104, 'b')},
        {"cut before an emoji's last byte", repeated(smile, 53), "x", repeated(smile, 52)},
        {"cut after the space", std::string(209, 'a'), "Dupont", std::string(209, 'a')},
        {"cut of a device name's tail", "Con." + std::string(300, 'x'), "", "Con_." + std::string(205, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = PatientFolderUtils::formatPatientFolderName(id, c.first, c.last);
        EXPECT_EQ(folder, c.names + tail);
        EXPECT_LE(folder.size(), 255u);
        // Common Linux file systems limit a name to 255 bytes, NTFS to 255 UTF-16 units; the name
        // has to fit both.
        EXPECT_LE(utf16Units(folder), 255u);
        EXPECT_EQ(PatientFolderUtils::extractPatientIdFromFolderName(folder), id);
    }
    // An id that leaves no room for names: the folder carries the id alone.
    const std::string longId(250, 'i');
    // This makes 8 + 250 = 258 bytes: the limit gives way to the id, because a shortened id would
    // no longer be the patient's.
    EXPECT_EQ(PatientFolderUtils::formatPatientFolderName(longId, "Jean", "Dupont"), "patient_" + longId);
}

TEST(PatientFolderUtils, ExtractsPatientIds) {
    struct Case {
        std::string folder;
        std::optional<std::string> id;
    };
    // The marker counts either as "patient_" at the very start or as " patient_" after at least
    // one character, so " patient_abc" has no id. Case matters, and everything after the marker
    // belongs to the id, spaces included.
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
    // The name carries the id "c", but only folders count, so the first failure case below looks
    // for it in vain.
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
    // Ids differ by case, and an empty id matches no folder. A missing user folder is reported as
    // such, before any question of the patient.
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
            // Reached only when nothing was thrown; without it a search that wrongly succeeded
            // would pass unnoticed.
            ADD_FAILURE() << "expected InvalidStateError";
        } catch (const UserNotFoundError& e) {
            EXPECT_TRUE(c.userMissing);
            EXPECT_EQ(e.message(), c.message);
        } catch (const PatientNotFoundError& e) {
            EXPECT_FALSE(c.userMissing);
            EXPECT_EQ(e.message(), c.message);
        }
        // The optional form gives the same empty answer for a missing user and a missing patient;
        // a caller that must tell them apart needs the throwing form.
        EXPECT_EQ(PatientFolderUtils::findPatientFolder(c.userFolder, c.patientId), std::nullopt);
    }
}

TEST(PatientFolderUtils, OfTwoFoldersWithOneIdThePatientsOwnIsFoundWhateverTheListingOrder) {
    // A copy made by hand bears the id too: the folder with the patient's names is the patient's, whichever
    // of the two the file system lists first.
    for (const char* own : {"A patient_p1", "B patient_p1"}) {
        SCOPED_TRACE(own);
        test::TempDir dir;
        const fs::path user = dir / "user_u1";
        fs::create_directories(user / "A patient_p1");
        fs::create_directories(user / "B patient_p1");
        // The info file is the only difference between the two folders, so it alone marks the
        // patient's own. It changes sides between the rounds, so a choice by name order would fail
        // one of them.
        test::writeFile(user / own / "_patient_info.json", "{}");
        EXPECT_EQ(PatientFolderUtils::findPatientFolderByUuid(user, "p1"), user / own);
        EXPECT_EQ(PatientFolderUtils::findPatientFolder(user, "p1"), user / own);
    }
}

}  // namespace
}  // namespace quorvel
