#include <QCoreApplication>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QtQml/qqmlextensionplugin.h>

#include "src/app/headless_runner.hpp"
#include "src/app/maintenance_runner.hpp"
#include "src/app/presentation/desktop_app.hpp"
#include "src/core/di/injection_container.hpp"
#include "src/core/errors/error_text.hpp"
#include "src/core/platform/application_names.hpp"
#include "src/core/platform/installed_package.hpp"
#include "src/core/platform/memory_allocator.hpp"
#include "src/core/platform/qt/qprocess_runner.hpp"
#include "src/core/platform/qt/qsettings_preferences.hpp"
#include "src/core/platform/qt/qt_app_directories.hpp"
#include "src/core/platform/qt/qt_update_framework.hpp"
#include "src/core/platform/stop_signals.hpp"
#include "src/core/platform/system_platform.hpp"
#include "src/core/platform/terminal.hpp"
#include "src/core/platform/xdg_autostart_launch_at_login.hpp"
#include "src/features/log/data/repositories/log_repository_impl.hpp"

namespace {

constexpr const char* usage =
    "Usage: quorvel_server_app [--headless [--source-folder DIR]] [--port PORT]\n"
    "       quorvel_server_app --regenerate all|missing [--type thumbnail|preview|both]\n"
    "                          [--source-folder DIR]\n"
    "       quorvel_server_app --migrate-folders [--source-folder DIR]\n"
    "\n"
    "       quorvel_server_app --version | --help\n"
    "\n"
    "  (no option)            the window: the server's status and its QR code, the settings\n"
    "  --headless             serve the local API without a window, until SIGINT/SIGTERM\n"
    "  --source-folder DIR    the folder that holds the users, patients and photos (default: the one\n"
    "                         chosen in the window, kept in the preferences)\n"
    "  --port PORT            the listening port (default 32768, the port the devices use)\n"
    "  --regenerate all|missing\n"
    "                         rebuild the thumbnails and previews of every photo, or only the missing\n"
    "                         ones, then exit (Ctrl+C stops after the photos in flight); exit code 0,\n"
    "                         1 when a photo failed, 130 when stopped\n"
    "  --type thumbnail|preview|both\n"
    "                         what --regenerate makes (default: both)\n"
    "  --migrate-folders      give every patient folder the current name form ({names} patient_{id}), then\n"
    "                         exit\n"
    "  --version              print the version and exit\n"
    "  --help                 print these options and exit\n"
    "\n"
    "One program at a time serves or maintains a source folder: --headless, --regenerate and\n"
    "--migrate-folders exit with code 3, changing nothing, while another one (a window, a server without\n"
    "window, a tool) holds it; the message names it and its process id. Exit code 2: wrong options or no\n"
    "source folder.\n";

// --- Maintenance tools on the command line (--regenerate, --migrate-folders). ---
struct MaintenanceArguments {
    std::optional<bool> regenerateMissingOnly;  // --regenerate all (false) or missing (true)
    std::optional<quorvel::RegenerationType> type;
    bool migrateFolders{false};

    [[nodiscard]] bool any() const { return regenerateMissingOnly || type || migrateFolders; }
    [[nodiscard]] bool valid() const {
        return regenerateMissingOnly ? !migrateFolders : !type;  // one tool; --type only with --regenerate
    }
};

// Whether argv[i] is a maintenance option (taking its value); false for any other option.
bool parseMaintenanceArgument(int argc, char** argv, int& i, MaintenanceArguments& arguments, bool& bad) {
    const std::string_view option = argv[i];
    const std::string_view value = i + 1 < argc ? argv[i + 1] : "";
    if (option == "--migrate-folders") {
        arguments.migrateFolders = true;
    } else if (option == "--regenerate") {
        bad = bad || (value != "all" && value != "missing");
        arguments.regenerateMissingOnly = value == "missing";
        ++i;
    } else if (option == "--type") {
        if (value == "thumbnail") {
            arguments.type = quorvel::RegenerationType::thumbnail;
        } else if (value == "preview") {
            arguments.type = quorvel::RegenerationType::preview;
        } else if (value == "both") {
            arguments.type = quorvel::RegenerationType::both;
        } else {
            bad = true;
        }
        ++i;
    } else {
        return false;
    }
    return true;
}
// ---

struct Arguments {
    bool headless{false};
    std::optional<std::string> sourceFolder;
    std::optional<std::uint16_t> port;
    MaintenanceArguments maintenance;
};

std::optional<std::uint16_t> parsePort(const char* text) {
    unsigned value = 0;
    const char* end = text + std::strlen(text);
    const auto [next, error] = std::from_chars(text, end, value);
    if (error != std::errc() || next != end || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::optional<Arguments> parseArguments(int argc, char** argv) {
    Arguments arguments;
    bool bad = false;
    for (int i = 1; i < argc; ++i) {
        if (parseMaintenanceArgument(argc, argv, i, arguments.maintenance, bad)) {
            if (bad) {
                return std::nullopt;
            }
        } else if (std::strcmp(argv[i], "--headless") == 0) {
            arguments.headless = true;
        } else if (std::strcmp(argv[i], "--source-folder") == 0 && i + 1 < argc) {
            arguments.sourceFolder = argv[++i];
        } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            arguments.port = parsePort(argv[++i]);
            if (!arguments.port) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    return arguments;
}

// Builds the services over the platform pieces that makePlatform builds. A failure is logged as "Unhandled
// error" before it is thrown: by the container, or here when building the platform pieces failed (the log
// front end stands on them: straight into the log directory, and to standard error).
std::unique_ptr<quorvel::InjectionContainer> buildContainer(
    const std::function<quorvel::PlatformServices()>& makePlatform, quorvel::CompositionOptions options) {
    quorvel::PlatformServices platform;
    try {
        platform = makePlatform();
    } catch (...) {
        const quorvel::QtAppDirectories appDirectories;
        quorvel::LogRepositoryImpl::logWithoutFrontEnd(&appDirectories, nullptr, "Unhandled error",
                                                       std::current_exception());
        throw;
    }
    return quorvel::InjectionContainer::init(std::move(platform), std::move(options));
}

}  // namespace

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

int main(int argc, char** argv) {
    quorvel::tuneMemoryAllocatorForServing();
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", quorvel::PackageInfo::ofRunningApplication().applicationName.c_str(),
                    quorvel::VersionService::create().version.c_str());
        return 0;
    }
    const auto arguments = parseArguments(argc, argv);
    if (!arguments) {
        std::fputs(usage, stderr);
        return 2;
    }
    const auto& maintenance = arguments->maintenance;
    if (maintenance.any() && (!maintenance.valid() || arguments->headless || arguments->port)) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (!arguments->headless && !maintenance.any() && arguments->sourceFolder) {
        std::fputs("--source-folder goes with --headless; the window keeps its folder in the settings.\n\n",
                   stderr);
        std::fputs(usage, stderr);
        return 2;
    }

    QCoreApplication::setOrganizationName(quorvel::organizationName);
    QCoreApplication::setApplicationName(quorvel::applicationName);

    const auto platformServices = [] {
        quorvel::PlatformServices platform;
        platform.clock = std::make_unique<quorvel::SystemClock>();
        platform.appDirectories = std::make_unique<quorvel::QtAppDirectories>();
        platform.processRunner = std::make_unique<quorvel::QProcessRunner>();
        platform.preferences = std::make_unique<quorvel::QSettingsPreferences>();
        platform.fileLocks = quorvel::makeSystemFileLocks();
        return platform;
    };

    if (!arguments->headless && !maintenance.any()) {
        quorvel::CompositionOptions options;
        if (arguments->port) {
            options.serverPort = *arguments->port;
        }
        // An installed package is updated from the feed's download of its own kind.
        const std::string downloadSystem =
            quorvel::updateDownloadSystem(quorvel::installedPackageFormat(options.pluginDirectory));
        return quorvel::DesktopApp::run(argc, argv, [&] {
            return buildContainer(
                [&] {
                    auto platform = platformServices();
                    // Updates and launch at login, for the window only (on Windows: RegistryLaunchAtLogin
                    // over Win32Registry).
                    platform.updateFramework = std::make_unique<quorvel::QtUpdateFramework>(
                        quorvel::VersionService::create().version, downloadSystem);
                    platform.launchAtLogin = std::make_unique<quorvel::XdgAutostartLaunchAtLogin>();
                    return platform;
                },
                std::move(options));
        });
    }

    // Threads created from here on inherit the mask, so SIGINT and SIGTERM reach the waiting main thread.
    quorvel::blockStopSignals();
    // Made before the container, so gone after it: only then has the program finished stopping (a console
    // closed on Windows waits for that).
    struct StopAcknowledgement {
        StopAcknowledgement() = default;
        StopAcknowledgement(const StopAcknowledgement&) = delete;
        StopAcknowledgement& operator=(const StopAcknowledgement&) = delete;
        ~StopAcknowledgement() { quorvel::acknowledgeStop(); }
    } stopAcknowledgement;

    quorvel::CompositionOptions options;
    if (arguments->sourceFolder) {
        options.sourceFolderOverride = *arguments->sourceFolder;
    }
    options.sourceFolderRole = !maintenance.any()           ? quorvel::SourceFolderRole::headlessServer
                               : maintenance.migrateFolders ? quorvel::SourceFolderRole::migrationTool
                                                            : quorvel::SourceFolderRole::regenerationTool;
    if (arguments->port) {
        options.serverPort = *arguments->port;
    }
    std::unique_ptr<quorvel::InjectionContainer> container;
    try {
        container = buildContainer(platformServices, std::move(options));
    } catch (...) {
        // Logged with its error.
        std::fprintf(stderr, "Could not start: %s\n", quorvel::errorText(std::current_exception()).c_str());
        return 1;
    }
    if (maintenance.any()) {
        quorvel::MaintenanceRunner runner(*container->sourceFolderRepository, *container->sourceFolderLock,
                                          *container->regenerationService,
                                          *container->migratePatientFoldersUseCase, *container->logRepository,
                                          stdout, quorvel::isTerminal(stdout));
        const int exitCode =
            maintenance.migrateFolders
                ? runner.migrateFolders()
                : runner.regenerate(*maintenance.regenerateMissingOnly,
                                    maintenance.type.value_or(quorvel::RegenerationType::both));
        container->logRepository->flush();
        return exitCode;
    }
    return quorvel::HeadlessRunner(*container->logRepository, *container->sourceFolderRepository,
                                   *container->apiServerControl)
        .run();
}
