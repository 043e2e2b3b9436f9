#pragma once

#include <mutex>

#include "src/core/platform/ipreferences.hpp"

namespace quorvel {

// Preferences over QSettings in the native format of the platform: the registry on Windows, an INI file
// under XDG_CONFIG_HOME (~/.config by default) on Linux. Uses QCoreApplication's organisation and
// application names, which main() sets.
class QSettingsPreferences final : public IPreferences {
  public:
    [[nodiscard]] std::optional<std::string> getString(std::string_view key) const override;
    void setString(std::string_view key, std::string_view value) override;
    void remove(std::string_view key) override;

  private:
    mutable std::mutex _mutex;
};

}  // namespace quorvel
