/*
 * Checks how the path that the system reports for the running program becomes one that can be
 * started again. Linux adds " (deleted)" to that path once the file has been replaced or removed.
 * The fixture lays out the files that decide each case, and a second test carries the resulting
 * path through the launch at startup service into a desktop entry on disk.
 */
#include "src/core/platform/package_info.hpp"

#include <gtest/gtest.h>

#include "src/core/errors/invalid_state_error.hpp"
#include "src/core/platform/in_memory_preferences.hpp"
#include "src/core/platform/xdg_autostart_launch_at_login.hpp"
#include "src/core/services/launch_at_startup_service.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

class ExecutablePathTest : public ::testing::Test {
  protected:
    ExecutablePathTest() {
        writeFile(installed, "the new version");  // an update replaced the file the process started from
        writeFile(oddlyNamed, "a program whose own name ends with the mark");
        fs::create_directories(folder);
    }

    // Has to stay above the three paths: members are initialized in the order of their
    // declaration, and each path is built from root.
    TempDir root;
    const std::string installed = (root / "Quorvel Serveur" / "quorvel_server_app").string();
    const std::string oddlyNamed = (root / "tools" / "app (deleted)").string();
    const std::string folder = (root / "folder").string();
};

TEST_F(ExecutablePathTest, IsTheFileTheSystemReportsWithoutTheMarkOfAReplacedFile) {
    struct Case {
        const char* name;
        std::string reported;
        std::string path;
    };
    // A reported path that names an existing file is taken as it stands, even when it ends with
    // the mark. Otherwise one mark comes off and the rest must be a file: with two marks,
    // "quorvel_server_app (deleted)" remains, which does not exist, so the result is empty.
    // Folders do not count as files.
    for (const Case& c : {
             Case{"the executable", installed, installed},
             Case{"replaced by an update", installed + " (deleted)", installed},
             Case{"removed without a replacement", (root / "gone" / "app").string() + " (deleted)", ""},
             Case{"a file named with the mark", oddlyNamed, oddlyNamed},
             Case{"the mark twice", installed + " (deleted) (deleted)", ""},
             Case{"a folder", folder, ""},
             Case{"a folder, marked", folder + " (deleted)", ""},
             Case{"nothing reported", "", ""},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PackageInfo::executablePathFrom(c.reported), c.path);
    }
}

TEST_F(ExecutablePathTest, TheAutostartEntryOfAReplacedExecutableStartsTheNewOne) {
    const fs::path autostart = root / "config" / "autostart";
    XdgAutostartLaunchAtLogin facility(autostart);
    InMemoryPreferences preferences;
    LaunchAtStartupService service(
        facility, preferences,
        PackageInfo{"Quorvel Serveur", PackageInfo::executablePathFrom(installed + " (deleted)")});
    service.setup();
    service.ensureDefaultEnabled();
    const std::string entry = readFile(autostart / "quorvel-serveur.desktop");
    // The quotes are part of the check: the path has a space in "Quorvel Serveur", and an unquoted
    // Exec value would be split there into a program and an argument.
    EXPECT_NE(entry.find("\nExec=\"" + installed + "\"\n"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("(deleted)"), std::string::npos) << entry;
    EXPECT_TRUE(service.isEnabled());

    // Gone without a replacement: nothing is registered.
    XdgAutostartLaunchAtLogin otherFacility(root / "other" / "autostart");
    LaunchAtStartupService gone(
        otherFacility, preferences,
        PackageInfo{"Quorvel Serveur",
                    PackageInfo::executablePathFrom((root / "gone" / "app").string() + " (deleted)")});
    // The executable path is empty here, and setup refuses it before anything is written, not even
    // the autostart folder.
    EXPECT_THROW(gone.setup(), InvalidStateError);
    EXPECT_FALSE(fs::exists(root / "other"));
}

TEST(PackageInfo, TheRunningApplicationIsThisTestProgram) {
    const PackageInfo running = PackageInfo::ofRunningApplication();
    EXPECT_FALSE(running.applicationName.empty());
    EXPECT_EQ(fs::path(running.executablePath), fs::read_symlink("/proc/self/exe"));
}

}  // namespace
}  // namespace quorvel::test
