#pragma once

#include <filesystem>
#include <optional>

#include "src/core/platform/ilaunch_at_login.hpp"

namespace quorvel {

// Launch at login on Linux desktops: the current user's XDG autostart entry, a desktop entry file named
// after the application ("Quorvel Serveur" gives quorvel-serveur.desktop) in the user's autostart folder.
// Its Exec is the executable's path, quoted and escaped as desktop entries require, so any path works
// (blanks, accents, quotes, "$", "%"). The file is written whole under a temporary name, then renamed.
//
// It counts as enabled only when the file exists, its Exec starts the running executable, and the user
// has not switched it off in the desktop's settings (Hidden=true, or X-GNOME-Autostart-enabled=false).
class XdgAutostartLaunchAtLogin final : public ILaunchAtLogin {
  public:
    // The user's autostart folder, found at each operation: $XDG_CONFIG_HOME/autostart when
    // XDG_CONFIG_HOME is an absolute path, else $HOME/.config/autostart.
    XdgAutostartLaunchAtLogin() = default;
    // This folder instead.
    explicit XdgAutostartLaunchAtLogin(std::filesystem::path autostartFolder)
        : _autostartFolder(std::move(autostartFolder)) {}

    // The user's autostart folder from the environment; std::runtime_error when neither variable is usable.
    [[nodiscard]] static std::filesystem::path userAutostartFolder();

    void setup(LaunchAtLoginEntry entry) override;
    void enable() override;
    void disable() override;
    [[nodiscard]] bool isEnabled() override;

    // The entry file; InvalidStateError before setup().
    [[nodiscard]] std::filesystem::path entryFile() const;

  private:
    std::optional<std::filesystem::path> _autostartFolder;
    std::optional<LaunchAtLoginEntry> _entry;
};

}  // namespace quorvel
