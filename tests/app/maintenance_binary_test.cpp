// The maintenance tools of the built program on the command line: --regenerate and --migrate-folders.

#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "tests/features/image_processing/support/test_jpeg.hpp"
#include "tests/support/program_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

// Runs the program to its end; its exit code and what it printed (output and errors together).
struct Finished {
    int exitCode;
    std::string output;
};

Finished runToEnd(const TempDir& home, std::vector<std::string> arguments) {
    ProgramProcess program(home, std::move(arguments), true);
    // Read before waiting for the exit: a child whose output nobody reads can block on a full pipe
    // and never finish.
    std::string output = program.readToEnd(60s);
    return {program.waitForExit(), std::move(output)};
}

// Gives each test a home of its own with one user, u1. Tests lay out patient folders and photos on
// disk, run the program on them and judge it by its exit code, its printed text and the files it
// leaves.
class MaintenanceProgram : public ::testing::Test {
  protected:
    fs::path patient(const std::string& folderName) { return home / "photos" / "user_u1" / folderName; }

    fs::path addPhoto(const std::string& name, const std::string& bytes) {
        // All photos go to the same patient, so two calls with one name would write the same file.
        const fs::path path = patient("Jean Dupont patient_p1") / "medias" / name;
        writeFile(path, bytes);
        return path;
    }

    // Appends the source folder to the arguments, which are taken by value for that. Tests of a
    // missing source folder or of wrong options call runToEnd directly, because this would always
    // supply one.
    Finished run(std::vector<std::string> arguments) {
        arguments.emplace_back("--source-folder");
        arguments.push_back((home / "photos").string());
        return runToEnd(home, std::move(arguments));
    }

    // No temporary file left anywhere, and every thumbnail and preview a complete JPEG.
    void expectNothingTorn() {
        // Walks the whole tree, so a leftover beside the originals counts as much as one beside
        // the thumbnails.
        for (const auto& entry : fs::recursive_directory_iterator(home / "photos")) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.ends_with(".tmp")) << entry.path();
            const std::string folder = entry.path().parent_path().filename().string();
            if (folder == "thumb" || folder == "preview") {
                // Decoding throws on data that is not a usable JPEG, which is how a thumbnail or
                // preview cut short shows up.
                EXPECT_NO_THROW(decodeJpeg(readFile(entry.path()))) << entry.path();
            }
        }
    }

    TempDir home;
    const std::string photo = encodeJpeg(quadrantPicture(2400, 1800));
};

TEST_F(MaintenanceProgram, RegeneratesPrintsTheCountsAndASummaryAndExits0) {
    addPhoto("a.jpg", photo);
    // The upper-case extension must be recognised as a photo and kept in the derived name, as in
    // b_preview.JPEG below.
    addPhoto("b.JPEG", photo);
    const Finished all = run({"--regenerate", "all"});
    EXPECT_EQ(all.exitCode, 0) << all.output;
    EXPECT_NE(all.output.find("Photos: 2, of which 2 without their thumbnail or preview"), std::string::npos)
        << all.output;
    EXPECT_NE(all.output.find("Progress: 2/2 photos (100.0%)"), std::string::npos) << all.output;
    EXPECT_NE(all.output.find("Done: 2/2 photos processed, 0 failed"), std::string::npos) << all.output;
    const auto thumbnail = decodeJpeg(readFile(patient("Jean Dupont patient_p1") / "thumb" / "a_thumb.jpg"));
    // The 2400 x 1800 photo is scaled by one sixth on both sides, giving 400 x 300 with the
    // proportions kept.
    EXPECT_EQ(thumbnail.width, 400);
    EXPECT_EQ(thumbnail.height, 300);
    EXPECT_TRUE(fs::exists(patient("Jean Dupont patient_p1") / "preview" / "b_preview.JPEG"));

    // With one preview gone, "missing" has a single photo to do. Both photos are still counted in
    // the folder, but the final line reads 1/1 and not 2/2.
    fs::remove(patient("Jean Dupont patient_p1") / "preview" / "b_preview.JPEG");
    const Finished missing = run({"--regenerate", "missing", "--type", "preview"});
    EXPECT_EQ(missing.exitCode, 0) << missing.output;
    EXPECT_NE(missing.output.find("Photos: 2, of which 1 without their preview"), std::string::npos);
    EXPECT_NE(missing.output.find("Done: 1/1 photos processed, 0 failed"), std::string::npos)
        << missing.output;
    expectNothingTorn();
}

TEST_F(MaintenanceProgram, APhotoThatFailsMakesTheExitCode1) {
    addPhoto("a.jpg", photo);
    // The name makes it a photo to process, but its content cannot be decoded. It counts as
    // processed and as failed, hence 2/2 with 1 failed, and the good photo must still get its
    // thumbnail.
    addPhoto("broken.jpg", "not a JPEG at all");
    const Finished result = run({"--regenerate", "all", "--type", "thumbnail"});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("Done: 2/2 photos processed, 1 failed"), std::string::npos) << result.output;
    EXPECT_TRUE(fs::exists(patient("Jean Dupont patient_p1") / "thumb" / "a_thumb.jpg"));
}

TEST_F(MaintenanceProgram, CtrlCFinishesThePhotosInFlightAndExits130) {
    // Large pictures, and sixty of them, keep the program busy long enough to be interrupted. The
    // picture is encoded once and written under sixty names.
    const std::string large = encodeJpeg(quadrantPicture(6000, 4000));
    for (int i = 0; i < 60; ++i) {
        addPhoto("p" + std::to_string(i) + ".jpg", large);
    }
    // Started directly and not through run(), which would return only after the program had ended.
    ProgramProcess program(home, {"--regenerate", "all", "--source-folder", (home / "photos").string()},
                           true);
    // Waiting for a first progress line makes sure the signal lands during the work and not while
    // the program is still starting.
    const std::string started = program.readErrorUntil(std::regex("Progress: [0-9]+/60"), 60s);
    ASSERT_NE(started.find("Progress: "), std::string::npos) << started;
    program.signal(SIGINT);
    // By shell convention a program ended by a signal reports 128 plus its number; SIGINT is 2, so
    // 130.
    EXPECT_EQ(program.waitForExit(60s), 130);
    const std::string output = program.readToEnd();
    std::smatch stopped;
    ASSERT_TRUE(std::regex_search(output, stopped, std::regex("Stopped: ([0-9]+)/60 photos processed")))
        << output;
    // Group 1 is the count of processed photos. Below 60 it proves that the run was cut short and
    // did not simply finish before the signal took effect.
    EXPECT_LT(std::stoi(stopped[1]), 60);
    expectNothingTorn();
}

TEST_F(MaintenanceProgram, WhileARegenerationRunsNoOtherProgramTakesTheFolder) {
    const std::string large = encodeJpeg(quadrantPicture(6000, 4000));
    for (int i = 0; i < 30; ++i) {
        addPhoto("p" + std::to_string(i) + ".jpg", large);
    }
    // A folder still under its old name, with the patient's name in the info file. A migration
    // would rename it, so it shows whether the refused one touched anything.
    writeFile(patient("patient_p2") / "_patient_info.json", R"({"firstName":"Marie","lastName":"Curie"})");
    ProgramProcess regeneration(home, {"--regenerate", "all", "--source-folder", (home / "photos").string()},
                                true);
    const std::string started = regeneration.readErrorUntil(std::regex("Progress: [0-9]+/30"), 60s);
    ASSERT_NE(started.find("Progress: "), std::string::npos) << started;

    // The refusal names both the kind of program that holds the folder and its process id, so it
    // must match the regeneration started above.
    const std::string refusal =
        "Dossier source déjà utilisé par la régénération des images en ligne de commande "
        "(processus " +
        std::to_string(regeneration.pid()) + ")";
    // The server, the migration and a second regeneration all need the folder. Each must give up
    // by itself with code 3; a server that got the folder would go on serving instead of ending.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--headless", "--port", "0"}, {"--migrate-folders"}, {"--regenerate", "missing"}}) {
        SCOPED_TRACE(arguments.front());
        const Finished other = run(arguments);
        EXPECT_EQ(other.exitCode, 3) << other.output;
        EXPECT_NE(other.output.find(refusal), std::string::npos) << other.output;
    }
    EXPECT_TRUE(fs::exists(patient("patient_p2")));  // not renamed
    // The interruption has to free the folder as well, which the migration below relies on.
    regeneration.signal(SIGINT);
    EXPECT_EQ(regeneration.waitForExit(60s), 130);
    expectNothingTorn();

    const Finished after = run({"--migrate-folders"});  // the folder is free again
    EXPECT_EQ(after.exitCode, 0) << after.output;
    // The new name is the first and last name put before the old folder name.
    EXPECT_TRUE(fs::exists(patient("Marie Curie patient_p2")));
}

TEST_F(MaintenanceProgram, MigratesFoldersAndPrintsTheOutcome) {
    writeFile(patient("patient_p2") / "_patient_info.json", R"({"firstName":"Marie","lastName":"Curie"})");
    const Finished first = run({"--migrate-folders"});
    EXPECT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(first.output.find("Migration terminée : 1 dossier(s) renommé(s)"), std::string::npos)
        << first.output;
    EXPECT_TRUE(fs::exists(patient("Marie Curie patient_p2") / "_patient_info.json"));
    // Running it again is harmless: the folder already has its full name, so nothing is left to
    // rename.
    const Finished second = run({"--migrate-folders"});
    EXPECT_NE(second.output.find("Aucun dossier à migrer (tous les dossiers sont déjà à jour)"),
              std::string::npos);
    // Removes the user but keeps the photos folder, so the source folder is still valid and only
    // its content is missing.
    fs::remove_all(home / "photos" / "user_u1");
    const Finished none = run({"--migrate-folders"});
    EXPECT_NE(none.output.find("Aucun utilisateur trouvé dans le dossier source"), std::string::npos);
}

TEST_F(MaintenanceProgram, RefusesWrongOptionsAndNoSourceFolderWithExitCode2) {
    // In order: no mode, an unknown mode, an unknown type, a type without a regeneration, two
    // tools at once, a tool together with the server, and a server option given to a tool.
    const std::vector<std::vector<std::string>> wrong = {
        {"--regenerate"},
        {"--regenerate", "some"},
        {"--regenerate", "all", "--type", "large"},
        {"--type", "both"},
        {"--regenerate", "all", "--migrate-folders"},
        {"--regenerate", "all", "--headless"},
        {"--migrate-folders", "--port", "8080"},
    };
    for (const auto& arguments : wrong) {
        // No source folder is passed here either, and that also exits with 2. The usage text is
        // what shows that the options were refused first.
        const Finished result = runToEnd(home, arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments.front();
        EXPECT_NE(result.output.find("Usage"), std::string::npos) << result.output;
    }
    // The options are valid this time, so the same code 2 must come with the other message.
    for (const auto& tool :
         {std::vector<std::string>{"--regenerate", "all"}, std::vector<std::string>{"--migrate-folders"}}) {
        const Finished result = runToEnd(home, tool);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.output.find("No source folder"), std::string::npos) << result.output;
    }
}

}  // namespace
}  // namespace quorvel::test
