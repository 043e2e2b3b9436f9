#pragma once

#include <filesystem>
#include <string>

namespace quorvel {

// How the running program was installed, as its installer recorded it: a file named packageFormatFileName
// beside the executable, whose first line is the package format ("deb" for the Debian package). Empty when
// the file is missing or unreadable (a program built from source and run from its build folder, say).
inline constexpr const char* packageFormatFileName = "package-format";

[[nodiscard]] std::string installedPackageFormat(const std::filesystem::path& programFolder);

// The kind of download an update of this installation comes from, as update feeds name it ("linux-deb"
// for the Debian package); empty when the installation has no kind of its own.
[[nodiscard]] std::string updateDownloadSystem(const std::string& packageFormat);

}  // namespace quorvel
