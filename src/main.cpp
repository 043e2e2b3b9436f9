/*
 * Entry point that fills a CommandLineProgram and hands it to runCommandLine. The program carries
 * factories rather than finished objects: one for the platform services, one for the fallback
 * directories and one that runs the window. The platform decides which implementations the first
 * two give. The window's factory wraps the platform one and adds what only a window needs, so the
 * other modes do without it.
 */
#include <QCoreApplication>
#include <memory>
#include <string>

#include <QtQml/qqmlextensionplugin.h>

#include "src/app/command_line.hpp"
#include "src/app/presentation/desktop_app.hpp"
#include "src/core/platform/application_names.hpp"
#include "src/core/platform/memory_allocator.hpp"
#include "src/core/platform/qt/qt_update_framework.hpp"
#include "src/core/platform/system_platform.hpp"
#ifdef _WIN32
#include "src/app/windows/windows_platform_services.hpp"
#else
#include "src/core/platform/qt/qprocess_runner.hpp"
#include "src/core/platform/qt/qsettings_preferences.hpp"
#include "src/core/platform/qt/qt_app_directories.hpp"
#endif

// A statically linked QML plugin has to be referenced from the code, or the linker may leave it
// out and its types would be unknown to QML.
Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

// The application: the window over Qt, or the server without it and the maintenance tools.
int main(int argc, char** argv) {
    quorvel::tuneMemoryAllocatorForServing();
    // Both names are static in Qt and may be set before an application object exists; Qt derives
    // default settings and data locations from them.
    QCoreApplication::setOrganizationName(quorvel::organizationName);
    QCoreApplication::setApplicationName(quorvel::applicationName);

    quorvel::CommandLineProgram program;
    program.name = "quorvel_server_app";
#ifdef _WIN32
    // The settings of quorvel_server.exe, the same program without its window.
    program.platformServices = quorvel::windowsPlatformServices;
    program.fallbackDirectories = quorvel::windowsAppDirectories;
#else
    // Builds a new set of services at each call, and the caller owns it.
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
#endif
    // Captures by reference are enough here: argc, argv and program live until main returns, after
    // runCommandLine is done.
    program.runWindow = [&](quorvel::CompositionOptions options) {
        // Read before options is moved into buildContainer below. That move also means the inner
        // factory can hand over the options only once.
        const std::string downloadSystem = quorvel::systemUpdateDownloadSystem(options.pluginDirectory);
        return quorvel::DesktopApp::run(argc, argv, [&] {
            return quorvel::buildContainer(
                program,
                [&] {
                    // Updates and launch at login, for the window only.
                    auto platform = program.platformServices();
                    platform.updateFramework = std::make_unique<quorvel::QtUpdateFramework>(
                        quorvel::VersionService::create().version, downloadSystem);
                    platform.launchAtLogin = quorvel::makeSystemLaunchAtLogin();
                    return platform;
                },
                std::move(options));
        });
    };
    return quorvel::runCommandLine(argc, argv, program);
}
