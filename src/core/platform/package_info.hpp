#pragma once

#include <string>

namespace quorvel {

// The running application as the system knows it: its name (what launch at login registers) and the full
// path of its executable.
struct PackageInfo {
    std::string applicationName;
    std::string executablePath;  // UTF-8; empty when unknown

    // The name stamped by the build, and the executable this process runs (as the system reports it:
    // posix/package_info.cpp).
    [[nodiscard]] static PackageInfo ofRunningApplication();

    // The executable's path from what the system reports for the running process (the target of
    // /proc/self/exe). Once an update has replaced the file the process started from, the system reports
    // "{path} (deleted)": the path without that mark names the new executable, which is what a launch at
    // the next login must start. Empty when no such file exists (nothing sound to register).
    [[nodiscard]] static std::string executablePathFrom(const std::string& reported);
};

}  // namespace quorvel
