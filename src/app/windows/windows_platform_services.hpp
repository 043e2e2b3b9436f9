#pragma once

#include <memory>

#include "src/core/di/injection_container.hpp"
#include "src/core/platform/iapp_directories.hpp"

namespace quorvel {

// The platform services of the programs for Windows, the window's and quorvel_server.exe alike, so that
// both read the same settings: the preferences in a JSON file of the roaming application folder, the log
// in the local one, processes and file locks through Win32.
[[nodiscard]] PlatformServices windowsPlatformServices();

// The folders of the application on Windows.
[[nodiscard]] std::unique_ptr<IAppDirectories> windowsAppDirectories();

}  // namespace quorvel
