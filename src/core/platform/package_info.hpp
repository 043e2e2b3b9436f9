#pragma once

#include <string>

namespace quorvel {

// The running application as the system knows it: its name (what launch at login registers) and the full
// path of its executable.
struct PackageInfo {
    std::string applicationName;
    std::string executablePath;  // UTF-8

    // The name stamped by the build, and the executable this process runs.
    [[nodiscard]] static PackageInfo ofRunningApplication();
};

}  // namespace quorvel
