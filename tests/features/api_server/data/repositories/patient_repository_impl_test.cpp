/*
 * Exercises the patient store on real folders: creating users, and creating, listing, reading,
 * renaming and deleting their patients. A test usually makes the user folder with initUser, lays
 * out patient folders by hand, calls the store, and then compares the returned entities with the
 * folder tree, the info files and the log. The disk is the state that ties the calls together, so
 * what one call writes is read back through another. The log is checked as closely as the results,
 * because a failure has to leave its entry there and an ordinary absence has to leave none. A
 * patient operation needs both a source folder and an existing user folder, and several tests take
 * one of these away.
 */
#include "src/features/api_server/data/repositories/patient_repository_impl.hpp"

#include <cstdlib>
#include <functional>
#include <regex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/core/errors/invalid_state_error.hpp"
#include "src/core/photo_library/patient_folder_utils.hpp"
#include "src/core/platform/folder_entries.hpp"
#include "tests/features/api_server/data/repositories/patient_store_fixture.hpp"
#include "tests/support/fifo.hpp"
#include "tests/support/symbolic_links.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// gtest builds a new fixture object for each test, so the store, its locks and its log start
// afresh every time. Tests that loop over cases inside one object have to clear the log, and
// sometimes the folders, themselves.
class PatientRepositoryTest : public ::testing::Test, public PatientStoreFixture {
  protected:
    // Runs work, expects an InvalidStateError with exactly this message, and gives back nothing.
    static void expectInvalidState(const std::function<void()>& work, const std::string& message) {
        // An exception of another type is not caught here. It leaves the helper and gtest reports
        // it as a failure of the test.
        try {
            work();
            ADD_FAILURE() << "no error, expected: " << message;
        } catch (const InvalidStateError& error) {
            EXPECT_EQ(error.message(), message);
        }
    }

    // The folder of the patient, found by its id at the end of the name.
    fs::path folderOf(const std::string& userId, const std::string& patientId) {
        for (const auto& entry : fs::directory_iterator(userFolder(userId))) {
            if (entry.path().filename().string().ends_with("patient_" + patientId)) {
                return entry.path();
            }
        }
        return {};
    }

    // Must come before the repository, which receives it in its constructor: members are built in
    // the order of their declaration.
    PatientLocks patientLocks;
    PatientRepositoryImpl repository{sourceFolders, log, patientLocks};
};

TEST_F(PatientRepositoryTest, InitUserCreatesTheFolderWithItsParentsOnceAndAgainChangesNothing) {
    repository.initUser("u1");  // the source folder itself does not exist yet
    ASSERT_TRUE(fs::is_directory(userFolder("u1")));
    // Would be lost if the second initUser emptied or replaced the folder.
    writeFile(userFolder("u1") / "keep.txt", "x");
    repository.initUser("u1");
    EXPECT_THAT(tree(source()), ElementsAre("user_u1", "user_u1/keep.txt"));
    EXPECT_THAT(log.entries(), IsEmpty());

    repository.initUser("u x+y");  // any text is a user id
    EXPECT_TRUE(fs::is_directory(userFolder("u x+y")));
}

TEST_F(PatientRepositoryTest, IdsThatWouldLeaveTheSourceFolderNameNoUser) {
    fs::create_directories(source());
    fs::create_directories(temp / "user_outside");  // what "../user_outside" would reach
#ifndef _WIN32  // a name Windows cuts short ("user_" without its dots)
    // Makes a real folder "user_.." with a patient p1 in it. The id ".." must therefore be refused
    // for its form and not because the folder is absent, and deletePatient has something it could
    // wrongly remove.
    makePatientFolder("..", "Jean Dupont patient_p1");
#endif
    // Covers separators of both kinds, the two dot names and an absolute path. The backslash is
    // refused on Linux too, where it could be an ordinary character of a file name.
    for (const std::string userId : {"../x", "a/b", "a\\b", "..", ".", "/etc"}) {
        SCOPED_TRACE(userId);
        // Cleared for each id, so that the entry found below belongs to this round.
        log.clear();
        expectInvalidState([&] { repository.initUser(userId); }, "User folder not found: " + userId);
        EXPECT_TRUE(log.contains("[DEBUG] PatientRepositoryImpl: Error in initUser"));
        expectInvalidState([&] { repository.getAllPatients(userId); }, "User folder not found: " + userId);
        expectInvalidState([&] { repository.createPatient(userId, "A", "B"); },
                           "User folder not found: " + userId);
        expectInvalidState([&] { repository.deletePatient(userId, "p1"); },
                           "User folder not found: " + userId);
    }
#ifdef _WIN32
    EXPECT_THAT(tree(temp.path()), ElementsAre("source", "user_outside"));
#else
    // The same tree as before the loop: no refused call has created or deleted anything, inside
    // the source folder or beside it.
    EXPECT_THAT(tree(temp.path()),
                ElementsAre("source", "source/user_..", "source/user_../Jean Dupont patient_p1",
                            "source/user_../Jean Dupont patient_p1/_patient_info.json", "user_outside"));
#endif
}

TEST_F(PatientRepositoryTest, EveryOperationFailsAndLogsWithoutASourceFolder) {
    sourceFolders.clearSourceFolderPath();
    // The first member of each pair is also the method name expected at the end of the log
    // message.
    const std::vector<std::pair<std::string, std::function<void()>>> operations = {
        {"initUser",
         [&] {
             repository.initUser("u1");
         }},
        {"getAllPatients",
         [&] {
             repository.getAllPatients("u1");
         }},
        {"getPatientById",
         [&] {
             repository.getPatientById("u1", "p1");
         }},
        {"createPatient",
         [&] {
             repository.createPatient("u1", "A", "B");
         }},
        {"updatePatient",
         [&] {
             repository.updatePatient("u1", "p1", "A", "B");
         }},
        {"deletePatient",
         [&] {
             repository.deletePatient("u1", "p1");
         }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        log.clear();
        expectInvalidState(operation, "Source folder not configured");
        // Exactly one entry, so a failure is not logged a second time on its way out of the store.
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].message, "[DEBUG] PatientRepositoryImpl: Error in " + name);
        // The logged text carries the prefix "Bad state: ", which the message checked by
        // expectInvalidState does not have.
        EXPECT_EQ(log.entries()[0].errorText, "Bad state: Source folder not configured");
    }
    // Not even initUser, which otherwise creates missing parents, has made the source folder.
    EXPECT_FALSE(fs::exists(source()));
}

TEST_F(PatientRepositoryTest, MissingUserFolderIsReportedWithTheUserId) {
    fs::create_directories(source());
    expectInvalidState([&] { repository.getAllPatients("nobody"); }, "User folder not found: nobody");
    expectInvalidState([&] { repository.getPatientById("nobody", "p1"); }, "User folder not found: nobody");
    expectInvalidState([&] { repository.createPatient("nobody", "A", "B"); },
                       "User folder not found: nobody");
    expectInvalidState([&] { repository.updatePatient("nobody", "p1", "A", "B"); },
                       "User folder not found: nobody");
    // One entry for each failed call, in the order of the calls.
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"[DEBUG] PatientRepositoryImpl: Error in getAllPatients",
                                        "[DEBUG] PatientRepositoryImpl: Error in getPatientById",
                                        "[DEBUG] PatientRepositoryImpl: Error in createPatient",
                                        "[DEBUG] PatientRepositoryImpl: Error in updatePatient"}));
    // Only initUser creates a user folder. The other operations report that it is missing and
    // leave the disk alone.
    EXPECT_THAT(tree(source()), IsEmpty());
}

TEST_F(PatientRepositoryTest, ListingKeepsOnlyPatientFoldersWithTheirInfoFile) {
    repository.initUser("u1");
    writeFile(userFolder("u1") / "notes patient_f", "a file, not a folder");
    fs::create_directories(userFolder("u1") / "Photos");
    // An empty third argument makes the folder without an info file, so this patient is left out
    // of the listing.
    makePatientFolder("u1", "patient_a", "");
    // The extra member "age" is ignored and does not make the file invalid.
    makePatientFolder("u1", "Jean Dupont patient_b", R"({"firstName":"Jean","lastName":"Dupont","age":3})");
    makePatientFolder("u1", "Patient_c");  // capital P: not a patient folder name

    const auto patients = repository.getAllPatients("u1");
    ASSERT_EQ(patients.size(), 1u);
    EXPECT_EQ(patients[0].id, "b");
    EXPECT_EQ(patients[0].firstName, "Jean");
    EXPECT_EQ(patients[0].lastName, "Dupont");
    EXPECT_EQ(patients[0].photosCount, 0);
    // What is left out here is simply not a patient, so nothing is logged. A broken info file, by
    // contrast, is.
    EXPECT_THAT(log.entries(), IsEmpty());
}

TEST_F(PatientRepositoryTest, InfoFileMembersAreReadByTheirTypes) {
    struct Case {
        std::string info;
        bool valid;
        std::string firstName;
        std::string lastName;
    };
    // A name that is missing or null reads as empty. A name of another type, a top level that is
    // not an object, broken or empty text and bytes that are not UTF-8 make the whole file
    // invalid, even if the other name is fine.
    const std::vector<Case> cases = {
        {R"({"firstName":"Jean"})", true, "Jean", ""},
        {R"({"firstName":null,"lastName":"Dupont"})", true, "", "Dupont"},
        {"\xEF\xBB\xBF{\"lastName\":\"Dupr\xC3\xA9\"}", true, "", "Dupr\xC3\xA9"},  // a byte-order mark
        {R"({})", true, "", ""},
        {R"({"firstName":3,"lastName":"Dupont"})", false, "", ""},
        {R"({"firstName":"Jean","lastName":["Dupont"]})", false, "", ""},
        {R"(["Jean","Dupont"])", false, "", ""},
        {R"({"firstName":"Jean")", false, "", ""},
        {"", false, "", ""},
        {"{\"firstName\":\"\xFF\"}", false, "", ""},  // not UTF-8
    };
    repository.initUser("u1");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].info);
        const std::string id = "p" + std::to_string(i);
        // The "-" only makes sure that a file is written, and the next line replaces it. Passing
        // the case's text directly would fail for the empty one, since an empty argument means no
        // file at all, while that case needs an existing file of zero bytes.
        const fs::path folder = makePatientFolder("u1", "X patient_" + id, "-");
        writeFile(folder / "_patient_info.json", cases[i].info);
        log.clear();
        if (cases[i].valid) {
            const auto patient = repository.getPatientById("u1", id);
            ASSERT_TRUE(patient.has_value());
            EXPECT_EQ(patient->firstName, cases[i].firstName);
            EXPECT_EQ(patient->lastName, cases[i].lastName);
            EXPECT_THAT(log.entries(), IsEmpty());
        } else {
            // The kind of error is left open. What counts is that one is raised and that it is
            // logged once.
            EXPECT_ANY_THROW(repository.getPatientById("u1", id));
            EXPECT_THAT(log.messages(),
                        ElementsAre("[DEBUG] PatientRepositoryImpl: Error in getPatientById"));
        }
    }
}

TEST_F(PatientRepositoryTest, ABrokenInfoFileIsLoggedAndSkippedWhileTheListingGoesOn) {
    repository.initUser("u1");
    makePatientFolder("u1", "A patient_a", R"({"firstName":"A","lastName":"A"})");
    // The same content would make getPatientById raise, but in a listing it costs only this one
    // patient.
    const fs::path broken = makePatientFolder("u1", "B patient_b", "not json");
    makePatientFolder("u1", "C patient_c", R"({"firstName":"C","lastName":"C"})");

    std::vector<std::string> ids;
    for (const auto& patient : repository.getAllPatients("u1")) {
        ids.push_back(patient.id);
    }
    // The listing is ordered by modification time, and these folders are made almost at the same
    // moment, so the ids are sorted before the comparison.
    std::sort(ids.begin(), ids.end());
    EXPECT_THAT(ids, ElementsAre("a", "c"));
    ASSERT_EQ(log.entries().size(), 1u);
    // The entry names the full path of the folder, so that the broken file can be found.
    EXPECT_EQ(log.entries()[0].message,
              "[DEBUG] PatientRepositoryImpl: Error loading patient from " + utf8Of(storagePath(broken)));
    EXPECT_THAT(log.entries()[0].errorText, HasSubstr("parse error"));
}

TEST_F(PatientRepositoryTest, AFifoNamedLikeTheInfoFileIsNoInfoAndIsNeverWaitedOn) {
    QUORVEL_SKIP_WITHOUT_FIFOS();
    repository.initUser("u1");
    makePatientFolder("u1", "A patient_a", R"({"firstName":"A","lastName":"A"})");
    const fs::path fifo = makePatientFolder("u1", "B patient_b", "") / "_patient_info.json";
    // Opening a FIFO for reading normally blocks until somebody opens it for writing, so a store
    // that simply opened the file would hang here.
    makeFifo(fifo);

    std::vector<PatientEntity> patients;
    // Starts as true, so that the false expected at the end can only come from the call.
    bool found = true;
    EXPECT_TRUE(returnsWithoutWaitingOn({fifo}, [&] {
        patients = repository.getAllPatients("u1");
        found = repository.getPatientById("u1", "b").has_value();
    }));
    ASSERT_EQ(patients.size(), 1u);
    EXPECT_EQ(patients[0].id, "a");
    // A FIFO in place of the info file counts as no info file: the patient is absent and nothing
    // is logged.
    EXPECT_FALSE(found);
    EXPECT_THAT(log.entries(), IsEmpty());
}

TEST_F(PatientRepositoryTest, PatientsComeNewestFirstByTheirPhotos) {
    QUORVEL_SKIP_WITHOUT_SYMBOLIC_LINKS();
    repository.initUser("u1");
    // old: one photo from 2020. nested: a newer photo in a sub-folder of medias. bare: no medias, the
    // folder's own time. edited: an old photo and a very new edited version that does not count.
    const fs::path old = makePatientFolder("u1", "Old patient_old");
    writeFile(old / "medias" / "a.jpg", "x");
    setModified(old / "medias" / "a.jpg", localDate(2020, 1, 1));
    setModified(old, localDate(2024, 6, 1));  // the folder's own time does not count when photos exist

    const fs::path nested = makePatientFolder("u1", "Nested patient_nested");
    writeFile(nested / "medias" / "a.jpg", "x");
    writeFile(nested / "medias" / "sub" / "b.jpg", "x");
    setModified(nested / "medias" / "a.jpg", localDate(2021, 1, 1));
    // The newest photo of the patient lies one level down. A search of medias alone would give
    // 2021 and place nested behind bare.
    setModified(nested / "medias" / "sub" / "b.jpg", localDate(2023, 3, 3));

    const fs::path bare = makePatientFolder("u1", "Bare patient_bare");
    // Set after the info file has been written, because adding a file to a folder changes the
    // folder's own modification time.
    setModified(bare, localDate(2022, 2, 2));

    const fs::path edited = makePatientFolder("u1", "Edited patient_edited");
    writeFile(edited / "medias" / "a.jpg", "x");
    writeFile(edited / "edited" / "a.jpg", "x");
    writeFile(edited / "thumb" / "a_thumb.jpg", "x");
    setModified(edited / "medias" / "a.jpg", localDate(2019, 1, 1));
    // Newer than every counted date here, as are the thumbnail and the info file below. If one of
    // them counted, edited would come first instead of last.
    setModified(edited / "edited" / "a.jpg", localDate(2025, 1, 1));
    setModified(edited / "thumb" / "a_thumb.jpg", localDate(2025, 1, 1));
    setModified(edited / "_patient_info.json", localDate(2025, 1, 1));

    // A link in medias to a newer file elsewhere is neither followed nor counted.
    writeFile(temp / "elsewhere.jpg", "x");
    setModified(temp / "elsewhere.jpg", localDate(2026, 1, 1));
    // If the link were followed, old would get the date 2026 and move from third place to first.
    fs::create_symlink(temp / "elsewhere.jpg", old / "medias" / "link.jpg");
    // Points at the temporary folder that holds the source folder as well, so following it would
    // reach the newer file and lead back into the same tree.
    fs::create_directory_symlink(temp.path(), edited / "medias" / "linked-folder");

    const auto patients = repository.getAllPatients("u1");
    // Keeps the date next to the id, so that a right order reached through wrong dates is still
    // noticed.
    std::vector<std::pair<std::string, DateTime>> order;
    for (const auto& patient : patients) {
        order.emplace_back(patient.id, patient.lastModifiedDate);
    }
    EXPECT_THAT(order, ElementsAre(std::pair{std::string("nested"), localDate(2023, 3, 3)},
                                   std::pair{std::string("bare"), localDate(2022, 2, 2)},
                                   std::pair{std::string("old"), localDate(2020, 1, 1)},
                                   std::pair{std::string("edited"), localDate(2019, 1, 1)}));
    // The equality above does not show which kind of date was returned, so local time is checked
    // on its own.
    EXPECT_FALSE(patients[0].lastModifiedDate.isUtc());
}

TEST_F(PatientRepositoryTest, AMissingPatientIsNoneWithoutLogging) {
    repository.initUser("u1");
    makePatientFolder("u1", "patient_noinfo", "");
    EXPECT_EQ(repository.getPatientById("u1", "unknown"), std::nullopt);
    // The folder exists but has no info file, and this reads the same as an unknown id.
    // updatePatient tells the two apart with different messages.
    EXPECT_EQ(repository.getPatientById("u1", "noinfo"), std::nullopt);
    EXPECT_THAT(log.entries(), IsEmpty());
}

TEST_F(PatientRepositoryTest, CreatePatientWritesTheFolderAndCompactInfoWithTheNamesAsSent) {
    repository.initUser("u1");
    const auto patient = repository.createPatient("u1", "  Zo\xC3\xA9 ", "A/B:C \"x\"");

    // The form of a random (version 4) UUID in small letters: the third group begins with 4 and
    // the fourth with 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(
        patient.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << patient.id;
    // The folder name is a cleaned form of the names: the outer spaces of the first name are gone,
    // and the slash, the colon and each quote have become an underscore. "A/B:C "x"" turns into
    // "A_B_C _x_".
    const std::string folderName = "Zo\xC3\xA9 A_B_C _x_ patient_" + patient.id;
    EXPECT_THAT(tree(userFolder("u1")), ElementsAre(folderName, folderName + "/_patient_info.json"));
    // The info file keeps the names untouched, with their spaces and with the quotes escaped as
    // JSON requires, so the cleaning of the folder name loses nothing.
    EXPECT_EQ(readFile(userFolder("u1") / pathFromUtf8(folderName) / "_patient_info.json"),
              "{\"firstName\":\"  Zo\xC3\xA9 \",\"lastName\":\"A/B:C \\\"x\\\"\"}");
    EXPECT_EQ(patient.firstName, "  Zo\xC3\xA9 ");
    EXPECT_EQ(patient.lastName, "A/B:C \"x\"");
    EXPECT_EQ(patient.photosCount, 0);
    // A new patient has no photos, so the date is the modification time of the folder itself. It
    // has to be read after the info file is written for a later getPatientById to return an equal
    // entity.
    EXPECT_EQ(patient.lastModifiedDate.microsecondsSinceEpoch(),
              DateTime::fromTimePoint(std::chrono::file_clock::to_sys(
                                          fs::last_write_time(userFolder("u1") / pathFromUtf8(folderName))))
                  .microsecondsSinceEpoch());
    EXPECT_EQ(repository.getPatientById("u1", patient.id), patient);

    // An empty name and a blank one both add nothing, so the folder is just "patient_" and the id,
    // with no space in front.
    const auto other = repository.createPatient("u1", "", " ");
    EXPECT_NE(other.id, patient.id);
    EXPECT_TRUE(fs::is_directory(userFolder("u1") / ("patient_" + other.id)));
}

TEST_F(PatientRepositoryTest, LongNamesGiveAFolderNameThatFitsAndAreKeptWholeInTheInfoFile) {
    repository.initUser("u1");
    std::string longFirst;  // 150 é: 300 bytes, more than a file name may have
    std::string longLast;   // 150 ü
    for (int i = 0; i < 150; ++i) {
        longFirst += "\xC3\xA9";
        longLast += "\xC3\xBC";
    }
    // The tree lists a folder ahead of what it contains, so with a single patient the first entry
    // is the patient folder. A leftover from a rename would raise the count above 2.
    const auto onlyFolder = [&] {
        const std::vector<std::string> entries = tree(userFolder("u1"));
        EXPECT_EQ(entries.size(), 2u);  // the folder and its _patient_info.json
        return entries.empty() ? std::string() : entries[0];
    };

    const auto created = repository.createPatient("u1", longFirst, "Dupont");

    const std::string folderName = onlyFolder();
    EXPECT_LE(folderName.size(), 255u);
    // The ending " patient_" takes 9 bytes and the id 36, which leaves 210 of the 255 bytes for
    // the names. That is 105 é of two bytes each, so "Dupont" no longer fits.
    EXPECT_EQ(folderName, longFirst.substr(0, 210) + " patient_" + created.id);
    EXPECT_EQ(readFile(userFolder("u1") / pathFromUtf8(folderName) / "_patient_info.json"),
              R"({"firstName":")" + longFirst + R"(","lastName":"Dupont"})");
    // The shortened folder is still found by its id, and the entity has the full name from the
    // info file.
    EXPECT_EQ(repository.getPatientById("u1", created.id), created);
    EXPECT_EQ(repository.getAllPatients("u1"), std::vector<PatientEntity>{created});

    const auto renamed = repository.updatePatient("u1", created.id, "Jean", longLast);

    // "Jean " takes 5 of the 210 bytes. Of the 205 that remain, 204 hold 102 whole ü; the last
    // byte stays unused, because half a character would not be valid UTF-8. The name is 254 bytes
    // long.
    EXPECT_EQ(onlyFolder(), "Jean " + longLast.substr(0, 204) + " patient_" + created.id);
    EXPECT_EQ(repository.getPatientById("u1", created.id), renamed);
    EXPECT_EQ(renamed.lastName, longLast);
    EXPECT_THAT(log.entries(), IsEmpty());
}

TEST_F(PatientRepositoryTest, UpdateWritesTheNamesAndGivesAnOldFormFolderTheCurrentName) {
    repository.initUser("u1");
    const fs::path old = makePatientFolder("u1", "patient_p1", R"({"firstName":"","lastName":""})");
    writeFile(old / "medias" / "a.jpg", "photo");
    // A fixed date on the photo makes the returned entity predictable, as rewriting the info file
    // and renaming the folder do not change the time of the photo.
    setModified(old / "medias" / "a.jpg", localDate(2021, 5, 5));

    const auto updated = repository.updatePatient("u1", "p1", "Marie", "Curie");

    // The date is that of the photo and not of the update. The count at the end is 0 although
    // medias holds a photo.
    EXPECT_EQ(updated, (PatientEntity{"p1", "Marie", "Curie", localDate(2021, 5, 5), 0}));
    EXPECT_THAT(tree(userFolder("u1")),
                ElementsAre("Marie Curie patient_p1", "Marie Curie patient_p1/_patient_info.json",
                            "Marie Curie patient_p1/medias", "Marie Curie patient_p1/medias/a.jpg"));
    EXPECT_EQ(readFile(userFolder("u1") / "Marie Curie patient_p1" / "_patient_info.json"),
              R"({"firstName":"Marie","lastName":"Curie"})");
    EXPECT_EQ(repository.getPatientById("u1", "p1"), updated);
    EXPECT_THAT(log.entries(), IsEmpty());
}

TEST_F(PatientRepositoryTest, UpdateWithTheSameNamesRewritesTheFileAndKeepsTheFolder) {
    repository.initUser("u1");
    // The members stand in another order and there is an extra one, so a rewrite can be told from
    // a file left as it was.
    const fs::path folder = makePatientFolder("u1", "Jean Dupont patient_p1",
                                              R"({"lastName":"Dupont","firstName":"Jean","x":1})");
    repository.updatePatient("u1", "p1", "Jean", "Dupont");
    EXPECT_THAT(tree(userFolder("u1")),
                ElementsAre("Jean Dupont patient_p1", "Jean Dupont patient_p1/_patient_info.json"));
    // The file is written anew from the two names and not merged: "x" is gone and firstName comes
    // first.
    EXPECT_EQ(readFile(folder / "_patient_info.json"), R"({"firstName":"Jean","lastName":"Dupont"})");
}

TEST_F(PatientRepositoryTest, UpdateAndDeleteOfUnknownPatientsFailWithTheirMessages) {
    repository.initUser("u1");
    makePatientFolder("u1", "patient_noinfo", "");
    expectInvalidState([&] { repository.updatePatient("u1", "nope", "A", "B"); },
                       "Patient folder not found: nope");
    // Here the folder is found but has no info file, hence the other message.
    expectInvalidState([&] { repository.updatePatient("u1", "noinfo", "A", "B"); },
                       "Patient not found: noinfo");
    expectInvalidState([&] { repository.deletePatient("u1", "nope"); }, "Patient folder not found: nope");
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"[DEBUG] PatientRepositoryImpl: Error in updatePatient",
                                        "[DEBUG] PatientRepositoryImpl: Error in updatePatient",
                                        "[DEBUG] PatientRepositoryImpl: Error in deletePatient"}));
    // The failed update has neither added an info file to the folder nor renamed it.
    EXPECT_THAT(tree(userFolder("u1")), ElementsAre("patient_noinfo"));
}

// A folder that already bears the new name (a copy of the patient's folder made by hand, say) is never
// replaced or merged into; an empty one neither, which a plain rename would silently replace.
TEST_F(PatientRepositoryTest, UpdateNeverRenamesOntoAnotherFolder) {
    for (const bool emptyTarget : {false, true}) {
        SCOPED_TRACE(emptyTarget ? "empty folder in the way" : "folder with content in the way");
        // The fixture is built once for both rounds, so the folders of the first round must go
        // before the second begins.
        fs::remove_all(source());
        log.clear();
        repository.initUser("u1");
        const fs::path current = makePatientFolder("u1", "patient_p1", R"({"firstName":"","lastName":""})");
        writeFile(current / "medias" / "mine.jpg", "mine");
        const fs::path taken = userFolder("u1") / "Jean Dupont patient_p1";
        fs::create_directories(taken);
        if (!emptyTarget) {
            writeFile(taken / "medias" / "theirs.jpg", "theirs");
        }
        // Recorded before the update, so that one comparison serves the empty folder and the full
        // one alike.
        const auto before = tree(taken);

        // A taken name does not make the update fail. The new names are saved and returned, and
        // the folder merely keeps its old name.
        const auto updated = repository.updatePatient("u1", "p1", "Jean", "Dupont");

        EXPECT_EQ(updated.firstName, "Jean");
        EXPECT_EQ(tree(taken), before);
        EXPECT_EQ(readFile(current / "medias" / "mine.jpg"), "mine");
        EXPECT_EQ(readFile(current / "_patient_info.json"), R"({"firstName":"Jean","lastName":"Dupont"})");
        ASSERT_EQ(log.entries().size(), 1u);
        // A warning and not an error, since the update itself has succeeded.
        EXPECT_EQ(log.entries()[0].level, FakeLogRepository::Level::warning);
        EXPECT_EQ(
            log.entries()[0].message,
            "[DEBUG] PatientRepositoryImpl: Folder name already taken, keeping \"patient_p1\" instead of "
            "\"Jean Dupont patient_p1\"");
    }
}

// Runs only where QUORVEL_CASE_INSENSITIVE_DIR names a folder on a file system that ignores letter case
// (an exFAT or FAT volume, NTFS, a casefolded ext4 folder). A change of letter case alone takes the new
// spelling; a folder of another patient copy whose name differs only in case is left alone.
TEST_F(PatientRepositoryTest, RenamesOnACaseInsensitiveFileSystem) {
    const char* dir = std::getenv("QUORVEL_CASE_INSENSITIVE_DIR");
    if (dir == nullptr || *dir == '\0') {
        GTEST_SKIP() << "QUORVEL_CASE_INSENSITIVE_DIR is not set";
    }
    // The process id keeps runs that share the volume at the same time out of each other's
    // folders.
    const fs::path root = fs::path(dir) / ("quorvel-case-" + std::to_string(::getpid()));
    const fs::path user = root / "user_u1";
    fs::create_directories(user / "jean dupont patient_p1");
    // Looks the folder up in another spelling than it was created with, which works only if the
    // file system ignores case. Otherwise the rest of the test would prove nothing.
    ASSERT_TRUE(fs::exists(user / "JEAN DUPONT patient_p1")) << "not a case-insensitive file system";
    writeFile(user / "jean dupont patient_p1" / "_patient_info.json",
              R"({"firstName":"jean","lastName":"dupont"})");
    writeFile(user / "jean dupont patient_p1" / "medias" / "a.jpg", "photo");
    // A copy of patient p2's folder, whose name differs from p2's new name in letter case only.
    writeFile(user / "patient_p2" / "_patient_info.json", R"({"firstName":"","lastName":""})");
    writeFile(user / "MARIE CURIE patient_p2" / "_patient_info.json",
              R"({"firstName":"MARIE","lastName":"CURIE"})");
    writeFile(user / "MARIE CURIE patient_p2" / "medias" / "theirs.jpg", "theirs");
    // Which of the two the store picks for p2 depends on the listing order of the file system.
    const bool picksTheCopy =
        PatientFolderUtils::findPatientFolderByUuid(user, "p2").filename() != "patient_p2";
    // The repository was built earlier with the fixture's source folder, so it must use the path
    // set here from its next call on.
    sourceFolders.setSourceFolderPath(root.string());

    repository.updatePatient("u1", "p1", "Jean", "Dupont");
    repository.updatePatient("u1", "p2", "Marie", "Curie");

    std::vector<std::string> names;
    // The spellings are read from the directory listing, because opening a path or asking whether
    // it exists accepts any letter case here and would hide a rename that did not happen.
    for (const auto& entry : fs::directory_iterator(user)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(readFile(user / "Jean Dupont patient_p1" / "medias" / "a.jpg"), "photo");
    EXPECT_EQ(readFile(user / "MARIE CURIE patient_p2" / "medias" / "theirs.jpg"), "theirs");
    if (picksTheCopy) {  // a change of case alone
        EXPECT_THAT(names, ElementsAre("Jean Dupont patient_p1", "Marie Curie patient_p2", "patient_p2"));
        // The folder that was not picked keeps its old info file: an update writes to one folder
        // only, even when two carry the same id.
        EXPECT_EQ(readFile(user / "patient_p2" / "_patient_info.json"), R"({"firstName":"","lastName":""})");
        EXPECT_THAT(log.entries(), IsEmpty());
    } else {  // the name is taken, in another spelling, by the copy
        EXPECT_THAT(names, ElementsAre("Jean Dupont patient_p1", "MARIE CURIE patient_p2", "patient_p2"));
        // The names are saved although the folder could not be renamed, as on a file system that
        // tells case apart.
        EXPECT_EQ(readFile(user / "patient_p2" / "_patient_info.json"),
                  R"({"firstName":"Marie","lastName":"Curie"})");
        EXPECT_THAT(log.messages(),
                    ElementsAre("[DEBUG] PatientRepositoryImpl: Folder name already taken, keeping "
                                "\"patient_p2\" instead of \"Marie Curie patient_p2\""));
    }
    // This folder lies under the directory given by the environment variable and not in the
    // fixture's temporary folder, so the test removes it itself.
    fs::remove_all(root);
}

TEST_F(PatientRepositoryTest, DeleteRemovesThePatientFolderWithEverythingAndKeepsTheUser) {
    repository.initUser("u1");
    const fs::path folder = makePatientFolder("u1", "Jean Dupont patient_p1");
    // One file in each kind of sub-folder, so that a delete that cleared only medias would be
    // noticed.
    for (const char* file : {"medias/a.jpg", "edited/a.jpg", "thumb/a_thumb.jpg", "preview/a_preview.jpg"}) {
        writeFile(folder / file, "x");
    }
    makePatientFolder("u1", "Other patient_p2");

    repository.deletePatient("u1", "p1");

    EXPECT_THAT(tree(userFolder("u1")),
                ElementsAre("Other patient_p2", "Other patient_p2/_patient_info.json"));
    repository.deletePatient("u1", "p2");
    // The user folder stays even after its last patient is gone, so the user still exists and the
    // next call does not fail with "User folder not found".
    EXPECT_TRUE(fs::is_directory(userFolder("u1")));
    EXPECT_THAT(tree(userFolder("u1")), IsEmpty());
}

TEST_F(PatientRepositoryTest, OperationsFromSeveralThreadsAtOnce) {
    repository.initUser("u1");
    constexpr int threads = 4;
    constexpr int perThread = 25;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. The
        // rest is shared by reference and outlives the threads, which are joined below.
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                const auto patient =
                    repository.createPatient("u1", "T" + std::to_string(t), std::to_string(i));
                // Lists while the other threads create and rename folders of the same user. An
                // exception here would leave the thread function and end the whole test program.
                repository.getAllPatients("u1");
                repository.updatePatient("u1", patient.id, "U" + std::to_string(t), std::to_string(i));
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    const auto patients = repository.getAllPatients("u1");
    // 4 threads with 25 patients each make 100. Fewer would mean a lost folder, more a duplicate.
    EXPECT_EQ(patients.size(), static_cast<std::size_t>(threads * perThread));
    for (const auto& patient : patients) {
        // Patients are created with a "T" and updated to a "U", so a "T" left over would be an
        // update that was lost.
        EXPECT_EQ(patient.firstName.front(), 'U');
    }
    // An empty log shows that no listing met a half-written info file and that no rename found its
    // name taken.
    EXPECT_THAT(log.entries(), IsEmpty());
}

}  // namespace
}  // namespace quorvel::test
