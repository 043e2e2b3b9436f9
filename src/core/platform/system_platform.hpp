#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "src/core/platform/ifile_locks.hpp"
#include "src/core/platform/ihost_info.hpp"
#include "src/core/platform/ilaunch_at_login.hpp"

namespace quorvel {

// The implementations of the platform interfaces over the system this program is built for (posix/ or
// windows/), for the composition root and for the defaults of services that take them from it.
[[nodiscard]] std::unique_ptr<IFileLocks> makeSystemFileLocks();
[[nodiscard]] std::unique_ptr<IHostInfo> makeSystemHostInfo();

// Launch at login as the system's desktop keeps it for the current user: an XDG autostart entry on Linux,
// the Run key of the registry on Windows.
[[nodiscard]] std::unique_ptr<ILaunchAtLogin> makeSystemLaunchAtLogin();

// The kind of download that updates the program installed in programFolder, as update feeds name it:
// "windows" on Windows; on Linux that of its package (updateDownloadSystem), none when it was not
// installed from one.
[[nodiscard]] std::string systemUpdateDownloadSystem(const std::filesystem::path& programFolder);

// The program's arguments as UTF-8 text, the program's name first: argv as it is on POSIX; on Windows read
// again from the system's UTF-16 command line, since the argv of main is in the code page, where names
// out of it ("Éloïse" outside Western Europe, any CJK name) are lost.
[[nodiscard]] std::vector<std::string> commandLineArguments(int argc, char** argv);

}  // namespace quorvel
