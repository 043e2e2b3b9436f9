#pragma once

#include "src/core/platform/iapp_directories.hpp"

namespace quorvel {

// The user's application folders of Windows, each with the folder Quorvel\quorvel_server in it, as the Qt
// version names them: the local one (%LOCALAPPDATA%) for what belongs to this computer (the logs), the
// roaming one (%APPDATA%) for the settings that follow the user. Windows only (compiled elsewhere only to
// check it). Throws std::system_error when the system cannot give a folder. The folders may not exist yet.
class Win32AppDirectories final : public IAppDirectories {
  public:
    // %LOCALAPPDATA%\Quorvel\quorvel_server.
    [[nodiscard]] std::filesystem::path applicationSupportDirectory() const override;
    // %APPDATA%\Quorvel\quorvel_server: where the preferences file goes.
    [[nodiscard]] std::filesystem::path settingsDirectory() const;
};

}  // namespace quorvel
