#pragma once

#include "src/core/platform/iapp_directories.hpp"

namespace quorvel {

// QStandardPaths::AppDataLocation: %APPDATA%\<org>\<app> on Windows, $XDG_DATA_HOME/<org>/<app>
// (~/.local/share/...) on Linux.
class QtAppDirectories final : public IAppDirectories {
  public:
    [[nodiscard]] std::filesystem::path applicationSupportDirectory() const override;
};

}  // namespace quorvel
