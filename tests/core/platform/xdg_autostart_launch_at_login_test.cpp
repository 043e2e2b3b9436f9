/*
 * Exercises the Linux autostart entry through real files in a temporary folder. Each fixture test
 * builds the object over that folder, gives it a display name and an executable path with setup(),
 * then calls enable(), disable() or isEnabled() and compares the outcome with what is on disk. The
 * .desktop file is the state that counts, so a test can write one by hand and ask a new object
 * what it makes of it. setup() has to come first: the three calls throw without it. The last test
 * changes the process environment to see which folder is chosen for the user.
 */
#include "src/core/platform/xdg_autostart_launch_at_login.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "src/core/errors/invalid_state_error.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

const std::string executable = "/opt/quorvel/quorvel_server_app";

class XdgAutostartTest : public ::testing::Test {
  protected:
    // Each call builds a new object over the same folder, so isEnabled() on it answers from the
    // file left there, not from an earlier object's enable().
    XdgAutostartLaunchAtLogin facility(const std::string& executablePath = executable) {
        XdgAutostartLaunchAtLogin launchAtLogin(folder);
        launchAtLogin.setup({"Quorvel Serveur", executablePath});
        return launchAtLogin;
    }

    // An entry as the user or another program may have left it.
    void writeEntry(const std::string& content) const { writeFile(entryFile, content); }

    // The order of these three matters: folder is built from home and entryFile from folder, and
    // members are initialised in the order of their declaration.
    TempDir home;
    const fs::path folder = home / "config" / "autostart";
    // The name comes from the display name given to setup(): "Quorvel Serveur" becomes
    // quorvel-serveur, in lower case with a hyphen for the blank.
    const fs::path entryFile = folder / "quorvel-serveur.desktop";
};

TEST_F(XdgAutostartTest, EnablingWritesTheEntryAndDisablingRemovesIt) {
    auto launchAtLogin = facility();
    EXPECT_EQ(launchAtLogin.entryFile(), entryFile);
    EXPECT_FALSE(launchAtLogin.isEnabled());

    launchAtLogin.enable();  // the folder does not exist yet
    // Compared as a whole, so the order of the keys, the quotes round the path and the final
    // newline count too.
    EXPECT_EQ(readFile(entryFile),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Quorvel Serveur\n"
              "Exec=\"/opt/quorvel/quorvel_server_app\"\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_TRUE(launchAtLogin.isEnabled());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
              1);  // no temporary left

    launchAtLogin.disable();
    EXPECT_FALSE(fs::exists(entryFile));
    EXPECT_FALSE(launchAtLogin.isEnabled());
    EXPECT_NO_THROW(launchAtLogin.disable());  // nothing to remove
}

TEST_F(XdgAutostartTest, AnExecutablePathWithABlankAndAnAccentIsQuoted) {
    const std::string path = "/home/dr/Applications Cabinet/Quorvel Sérieux/quorvel_server_app";
    auto launchAtLogin = facility(path);
    launchAtLogin.enable();
    // The newlines in the searched text pin the full line: the blank and the accent stand
    // unescaped between the quotes, with nothing after them.
    EXPECT_NE(readFile(entryFile).find("\nExec=\"" + path + "\"\n"), std::string::npos)
        << readFile(entryFile);
    EXPECT_TRUE(launchAtLogin.isEnabled());
}

TEST_F(XdgAutostartTest, EveryPathReadsBackAsItself) {
    // These paths hold characters that mean something in an Exec value or in the file's own
    // syntax. isEnabled() has to undo exactly what enable() did to them, or it would not recognise
    // its own entry.
    for (const std::string path :
         {R"(/opt/a "quoted" name/app)", "/opt/$HOME/`id`/app", R"(/opt/back\slash\app)", "/opt/100%/%u/app",
          "/opt/tab\there/app", "/opt/new\nline/app", "/opt/it's (mine) & yours; #1 <a|b> ~*?/app",
          "/opt/name = value/app"}) {
        SCOPED_TRACE(path);
        auto launchAtLogin = facility(path);
        launchAtLogin.enable();
        const std::string content = readFile(entryFile);
        // Six counts the group header and five keys. The newline in "/opt/new\nline/app", if
        // written raw, would make it seven and cut the Exec value in two.
        EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 6) << content;  // one line per key
        EXPECT_TRUE(launchAtLogin.isEnabled()) << content;
        // The counter-check: an isEnabled() that looked only at the file's existence would pass
        // the line above for every path.
        EXPECT_FALSE(facility("/opt/quorvel/app").isEnabled()) << content;
    }
}

TEST_F(XdgAutostartTest, CountsAsEnabledOnlyForThisExecutableAndWhenTheUserLeftItOn) {
    struct Case {
        const char* name;
        std::string content;
        bool enabled;
    };
    // Stops before Exec, so a case adds its own line and the header alone serves as the "no Exec"
    // case.
    const std::string header = "[Desktop Entry]\nType=Application\nName=Quorvel Serveur\n";
    // What decides is the program in the Exec of the [Desktop Entry] group, once quotes and
    // surrounding blanks are off. Arguments may follow it, but "-old" at its end makes it another
    // program. Keys of a later group and comment lines change nothing. Even with the right
    // program, Hidden=true or X-GNOME-Autostart-enabled=false gives false.
    for (const Case& c : {
             Case{"written by us", header + "Exec=\"" + executable + "\"\n", true},
             Case{"unquoted", header + "Exec=" + executable + "\n", true},
             Case{"with arguments", header + "Exec=\"" + executable + "\" --minimized\n", true},
             Case{"blanks and CRLF", header + "Exec = " + executable + " \r\n", true},
             Case{"another executable", header + "Exec=/usr/bin/other-app\n", false},
             Case{"the executable moved", header + "Exec=\"/home/dr/old/quorvel_server_app\"\n", false},
             Case{"same folder, other name", header + "Exec=" + executable + "-old\n", false},
             Case{"quotes not closed", header + "Exec=\"" + executable + "\n", false},
             Case{"no Exec", header, false},
             Case{"hidden by the user", header + "Exec=" + executable + "\nHidden=true\n", false},
             Case{"switched off in GNOME",
                  header + "Exec=" + executable + "\nX-GNOME-Autostart-enabled=false\n", false},
             Case{"switched on in GNOME",
                  header + "Exec=" + executable + "\nX-GNOME-Autostart-enabled=true\n", true},
             Case{"Hidden=false", header + "Exec=" + executable + "\nHidden=false\n", true},
             Case{"keys of another group",
                  header + "Exec=" + executable +
                      "\n\n[Desktop Action off]\nHidden=true\nExec=/usr/bin/other\n",
                  true},
             Case{"Exec only in another group", "[Desktop Action x]\nExec=" + executable + "\n", false},
             Case{"comments", "# autostart\n" + header + "# Exec=/usr/bin/other\nExec=" + executable + "\n",
                  true},
         }) {
        SCOPED_TRACE(c.name);
        writeEntry(c.content);
        EXPECT_EQ(facility().isEnabled(), c.enabled);
    }
}

TEST_F(XdgAutostartTest, EnablingAgainOverAnEntryTheUserSwitchedOffSwitchesItOn) {
    writeEntry("[Desktop Entry]\nType=Application\nExec=" + executable + "\nHidden=true\n");
    auto launchAtLogin = facility();
    ASSERT_FALSE(launchAtLogin.isEnabled());
    // A Hidden=true left over from the old entry would keep isEnabled() false, so enable() cannot
    // just leave an entry that already names this executable.
    launchAtLogin.enable();
    EXPECT_TRUE(launchAtLogin.isEnabled());
}

TEST_F(XdgAutostartTest, NothingHappensBeforeSetup) {
    XdgAutostartLaunchAtLogin launchAtLogin(folder);
    EXPECT_THROW(launchAtLogin.enable(), InvalidStateError);
    EXPECT_THROW(launchAtLogin.disable(), InvalidStateError);
    EXPECT_THROW((void)launchAtLogin.isEnabled(), InvalidStateError);
    // The refused calls must not have created the folder on their way to the exception.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_THROW(launchAtLogin.setup({"!!!", executable}), std::invalid_argument);  // no file name from it
}

// Restores an environment variable when it goes.
class ScopedEnvironment {
  public:
    explicit ScopedEnvironment(const char* name) : _name(name) {
        // The value is copied, since the pointer from getenv() may no longer hold after a
        // setenv(). An unset variable leaves _saved without a value, which is not the same as one
        // set to an empty text.
        if (const char* value = std::getenv(name)) {
            _saved = value;
        }
    }
    ~ScopedEnvironment() {
        if (_saved) {
            ::setenv(_name, _saved->c_str(), 1);
        } else {
            ::unsetenv(_name);
        }
    }
    // A copy would restore the same variable a second time.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    // Only the pointer is kept, so the name has to outlive the object, as a literal does.
    const char* _name;
    std::optional<std::string> _saved;
};

TEST(XdgAutostartFolder, IsUnderXdgConfigHomeWhenAbsoluteElseUnderHome) {
    ScopedEnvironment configHome("XDG_CONFIG_HOME");
    ScopedEnvironment home("HOME");
    ::setenv("HOME", "/home/dr", 1);
    ::setenv("XDG_CONFIG_HOME", "/srv/config", 1);
    EXPECT_EQ(XdgAutostartLaunchAtLogin::userAutostartFolder(), fs::path("/srv/config/autostart"));
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
    EXPECT_EQ(XdgAutostartLaunchAtLogin::userAutostartFolder(), fs::path("/home/dr/.config/autostart"));
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(XdgAutostartLaunchAtLogin::userAutostartFolder(), fs::path("/home/dr/.config/autostart"));
    ::unsetenv("HOME");
    // XDG_CONFIG_HOME is still unset here, so with HOME gone too there is no base left for the
    // folder.
    EXPECT_THROW((void)XdgAutostartLaunchAtLogin::userAutostartFolder(), std::runtime_error);
}

}  // namespace
}  // namespace quorvel::test
