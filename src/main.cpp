#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "src/app/headless_runner.hpp"
#include "src/core/di/injection_container.hpp"
#include "src/core/platform/qt/qprocess_runner.hpp"
#include "src/core/platform/qt/qsettings_preferences.hpp"
#include "src/core/platform/qt/qt_app_directories.hpp"

namespace {

constexpr const char* usage =
    "Usage: quorvel_server_app --headless [--source-folder DIR]\n"
    "\n"
    "  --headless             serve the local API on port 32768 without a window, until SIGINT/SIGTERM\n"
    "  --source-folder DIR    the folder that holds the users, patients and photos (default: the one\n"
    "                         chosen in the window, kept in the preferences)\n";

struct Arguments {
    bool headless{false};
    std::optional<std::string> sourceFolder;
};

std::optional<Arguments> parseArguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0) {
            arguments.headless = true;
        } else if (std::strcmp(argv[i], "--source-folder") == 0 && i + 1 < argc) {
            arguments.sourceFolder = argv[++i];
        } else {
            return std::nullopt;
        }
    }
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = parseArguments(argc, argv);
    if (!arguments) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (!arguments->headless) {
        std::fputs("The desktop window is not part of this build yet; run with --headless.\n\n", stderr);
        std::fputs(usage, stderr);
        return 2;
    }

    // Threads created from here on inherit the mask, so SIGINT and SIGTERM reach the waiting main thread.
    quorvel::HeadlessRunner::blockStopSignals();

    QCoreApplication::setOrganizationName("Quorvel");
    QCoreApplication::setApplicationName("quorvel_server");

    quorvel::PlatformServices platform;
    platform.clock = std::make_unique<quorvel::SystemClock>();
    platform.appDirectories = std::make_unique<quorvel::QtAppDirectories>();
    platform.processRunner = std::make_unique<quorvel::QProcessRunner>();
    platform.preferences = std::make_unique<quorvel::QSettingsPreferences>();

    quorvel::CompositionOptions options;
    if (arguments->sourceFolder) {
        options.sourceFolderOverride = *arguments->sourceFolder;
    }
    const auto container = quorvel::InjectionContainer::init(std::move(platform), std::move(options));
    return quorvel::HeadlessRunner(*container).run();
}
