/*
 * Writes a format file into a temporary folder, reads it with installedPackageFormat and feeds the
 * result to updateDownloadSystem, so each case checks the two steps as a chain.
 */
#include "src/core/platform/installed_package.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/temp_dir.hpp"

namespace quorvel::test {
namespace {

TEST(InstalledPackage, ReadsTheFormatThatTheInstallerLeftBesideTheProgram) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // none: no file
        std::string format;
        std::string downloadSystem;
    };
    // The first line counts, without its blanks: "  deb \r\nmore\n" gives "deb". An unlisted
    // format such as "tarball" is returned as read but maps to an empty download system.
    for (const Case& c : {
             Case{"the Debian package", "deb\n", "deb", "linux-deb"},
             Case{"blanks around it", "  deb \r\nmore\n", "deb", "linux-deb"},
             Case{"another format", "tarball\n", "tarball", ""},
             Case{"an empty file", "", "", ""},
             Case{"no file (built from source)", std::nullopt, "", ""},
         }) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        if (c.file) {
            writeFile(folder / packageFormatFileName, *c.file);
        }
        const std::string format = installedPackageFormat(folder.path());
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(updateDownloadSystem(format), c.downloadSystem);
    }
}

}  // namespace
}  // namespace quorvel::test
