#include <QCoreApplication>
#include <memory>

#include <QtQml/qqmlextensionplugin.h>

#include "src/app/command_line.hpp"
#include "src/app/presentation/desktop_app.hpp"
#include "src/core/platform/application_names.hpp"
#include "src/core/platform/installed_package.hpp"
#include "src/core/platform/memory_allocator.hpp"
#include "src/core/platform/qt/qprocess_runner.hpp"
#include "src/core/platform/qt/qsettings_preferences.hpp"
#include "src/core/platform/qt/qt_app_directories.hpp"
#include "src/core/platform/qt/qt_update_framework.hpp"
#include "src/core/platform/system_platform.hpp"
#include "src/core/platform/xdg_autostart_launch_at_login.hpp"

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

// The application: the window over Qt, or the server without it and the maintenance tools.
int main(int argc, char** argv) {
    quorvel::tuneMemoryAllocatorForServing();
    QCoreApplication::setOrganizationName(quorvel::organizationName);
    QCoreApplication::setApplicationName(quorvel::applicationName);

    quorvel::CommandLineProgram program;
    program.name = "quorvel_server_app";
    program.platformServices = [] {
        quorvel::PlatformServices platform;
        platform.clock = std::make_unique<quorvel::SystemClock>();
        platform.appDirectories = std::make_unique<quorvel::QtAppDirectories>();
        platform.processRunner = std::make_unique<quorvel::QProcessRunner>();
        platform.preferences = std::make_unique<quorvel::QSettingsPreferences>();
        platform.fileLocks = quorvel::makeSystemFileLocks();
        return platform;
    };
    program.fallbackDirectories = [] { return std::make_unique<quorvel::QtAppDirectories>(); };
    program.runWindow = [&](quorvel::CompositionOptions options) {
        // An installed package is updated from the feed's download of its own kind.
        const std::string downloadSystem =
            quorvel::updateDownloadSystem(quorvel::installedPackageFormat(options.pluginDirectory));
        return quorvel::DesktopApp::run(argc, argv, [&] {
            return quorvel::buildContainer(
                program,
                [&] {
                    auto platform = program.platformServices();
                    // Updates and launch at login, for the window only (on Windows: RegistryLaunchAtLogin
                    // over Win32Registry).
                    platform.updateFramework = std::make_unique<quorvel::QtUpdateFramework>(
                        quorvel::VersionService::create().version, downloadSystem);
                    platform.launchAtLogin = std::make_unique<quorvel::XdgAutostartLaunchAtLogin>();
                    return platform;
                },
                std::move(options));
        });
    };
    return quorvel::runCommandLine(argc, argv, program);
}
