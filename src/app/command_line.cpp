/*
 * Decides from the command line whether the program prints its help or version, opens its window,
 * serves without one, or runs a maintenance tool, and returns the exit code. The arguments are
 * first parsed into plain structs and then checked as a combination, so a wrong command line
 * prints the usage and ends with code 2 before the services are built. The modes without a window
 * build the container of services here; the window mode hands its options to the program's own
 * function.
 */
#include "src/app/command_line.hpp"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "src/app/headless_runner.hpp"
#include "src/app/maintenance_runner.hpp"
#include "src/core/errors/error_text.hpp"
#include "src/core/platform/package_info.hpp"
#include "src/core/platform/stop_signals.hpp"
#include "src/core/platform/system_platform.hpp"
#include "src/core/platform/terminal.hpp"
#include "src/core/services/version_service.hpp"
#include "src/core/util/utf8_path.hpp"
#include "src/features/log/data/repositories/log_repository_impl.hpp"

namespace quorvel {
namespace {

// The options' text, for a program with a window or without one.
std::string usage(const CommandLineProgram& program) {
    const std::string& name = program.name;
    // As wide as the name and the space after it, so the continuation line starts under
    // --regenerate: a name of 7 letters gives 8 spaces.
    const std::string indent(name.size() + 1, ' ');
    const bool window = static_cast<bool>(program.runWindow);
    std::string text;
    // With a window, --source-folder stands inside the brackets of --headless, because
    // runCommandLine refuses it for the window.
    text += window ? "Usage: " + name + " [--headless [--source-folder DIR]] [--port PORT]\n"
                   : "Usage: " + name + " --headless [--source-folder DIR] [--port PORT]\n";
    text += "       " + name + " --regenerate all|missing [--type thumbnail|preview|both]\n";
    text += "       " + indent + "[--source-folder DIR]\n";
    text += "       " + name + " --migrate-folders [--source-folder DIR]\n";
    text += "\n";
    text += "       " + name + " --version | --help\n";
    text += "\n";
    if (window) {
        text += "  (no option)            the window: the server's status and its QR code, the settings\n";
    }
    text +=
        "  --headless             serve the local API without a window, until stopped (Ctrl+C, SIGTERM; on\n"
        "                         Windows also Ctrl+Break or closing the console)\n"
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
    return text;
}

// --- Maintenance tools on the command line (--regenerate, --migrate-folders). ---
struct MaintenanceArguments {
    std::optional<bool> regenerateMissingOnly;  // --regenerate all (false) or missing (true)
    // Left unset when --type is absent, so valid() can refuse a --type without --regenerate; the
    // default of both is filled in only at the run.
    std::optional<RegenerationType> type;
    bool migrateFolders{false};

    // Tests whether --regenerate was given, not its value: "all" stores false and still counts.
    [[nodiscard]] bool any() const { return regenerateMissingOnly || type || migrateFolders; }
    // Also true when no maintenance option was given, so it says something only after any().
    [[nodiscard]] bool valid() const {
        return regenerateMissingOnly ? !migrateFolders : !type;  // one tool; --type only with --regenerate
    }
};

// Whether args[i] is a maintenance option (taking its value); false for any other option.
bool parseMaintenanceArgument(const std::vector<std::string>& args, std::size_t& i, MaintenanceArguments& arguments,
                              bool& bad) {
    const std::string_view option = args[i];
    const std::string_view value = i + 1 < args.size() ? std::string_view(args[i + 1]) : "";
    if (option == "--migrate-folders") {
        arguments.migrateFolders = true;
    } else if (option == "--regenerate") {
        bad = bad || (value != "all" && value != "missing");
        arguments.regenerateMissingOnly = value == "missing";
        // Consumes the value; the loop in parseArguments then steps past it. With --regenerate at
        // 1 and its value at 2, i becomes 2 here and 3 in the loop.
        ++i;
    } else if (option == "--type") {
        if (value == "thumbnail") {
            arguments.type = RegenerationType::thumbnail;
        } else if (value == "preview") {
            arguments.type = RegenerationType::preview;
        } else if (value == "both") {
            arguments.type = RegenerationType::both;
        } else {
            bad = true;
        }
        ++i;
    } else {
        // i and arguments are untouched on this path, so the caller can try its own options on the
        // same argument.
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

// Accepts only a whole decimal number from 0 to 65535. from_chars takes no sign or leading space,
// a text without digits is an error, and stopping before the end refuses "80a". Parsing into the
// wider unsigned keeps 70000 visible as too large; narrowed first, it would have become 4464.
std::optional<std::uint16_t> parsePort(const std::string& text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || next != end || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Starts at 1, since args[0] is the program. Unknown options, and a --source-folder or --port
// without a value, fall through to the last branch and give nullopt. A repeated option keeps its
// last value, and which options go together is left to runCommandLine.
std::optional<Arguments> parseArguments(const std::vector<std::string>& args) {
    Arguments arguments;
    bool bad = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (parseMaintenanceArgument(args, i, arguments.maintenance, bad)) {
            if (bad) {
                return std::nullopt;
            }
        } else if (args[i] == "--headless") {
            arguments.headless = true;
        } else if (args[i] == "--source-folder" && i + 1 < args.size()) {
            arguments.sourceFolder = args[++i];
        } else if (args[i] == "--port" && i + 1 < args.size()) {
            arguments.port = parsePort(args[++i]);
            if (!arguments.port) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    return arguments;
}

// Serves without a window, or runs a maintenance tool, until done or stopped.
int runWithoutWindow(const Arguments& arguments, const CommandLineProgram& program) {
    const auto& maintenance = arguments.maintenance;
    // Threads created from here on inherit the mask, so SIGINT and SIGTERM reach the waiting main thread.
    blockStopSignals();
    // Made before the container, so gone after it: only then has the program finished stopping (a console
    // closed on Windows waits for that).
    struct StopAcknowledgement {
        StopAcknowledgement() = default;
        StopAcknowledgement(const StopAcknowledgement&) = delete;
        StopAcknowledgement& operator=(const StopAcknowledgement&) = delete;
        // Runs on each return below, the failed start included.
        ~StopAcknowledgement() { acknowledgeStop(); }
    } stopAcknowledgement;

    CompositionOptions options;
    if (arguments.sourceFolder) {
        options.sourceFolderOverride = pathFromUtf8(*arguments.sourceFolder);
    }
    // migrateFolders can decide between the tools because valid() allows just one: --regenerate
    // all gives any() true and migrateFolders false, hence regenerationTool.
    options.sourceFolderRole = !maintenance.any()           ? SourceFolderRole::headlessServer
                               : maintenance.migrateFolders ? SourceFolderRole::migrationTool
                                                            : SourceFolderRole::regenerationTool;
    if (arguments.port) {
        options.serverPort = *arguments.port;
    }
    std::unique_ptr<InjectionContainer> container;
    try {
        container = buildContainer(program, program.platformServices, std::move(options));
    } catch (...) {
        // Logged with its error.
        std::fprintf(stderr, "Could not start: %s\n", errorText(std::current_exception()).c_str());
        return 1;
    }
    if (maintenance.any()) {
        MaintenanceRunner runner(*container->sourceFolderRepository, *container->sourceFolderLock,
                                 *container->regenerationService, *container->migratePatientFoldersUseCase,
                                 *container->logRepository, stdout, isTerminal(stdout));
        // regenerateMissingOnly holds a value on the second path: some tool was asked for, it is
        // not the migration, and valid() refused --type alone.
        const int exitCode = maintenance.migrateFolders
                                 ? runner.migrateFolders()
                                 : runner.regenerate(*maintenance.regenerateMissingOnly,
                                                     maintenance.type.value_or(RegenerationType::both));
        container->logRepository->flush();
        return exitCode;
    }
    return HeadlessRunner(*container->logRepository, *container->sourceFolderRepository,
                          *container->apiServerControl)
        .run();
}

}  // namespace

// Makes the platform services, then the container from them. While the services are being made
// there is no container and so no log repository to use, which is why a failure there is logged
// through the program's fallback directories. The exception goes on to the caller either way; one
// from init is not logged here.
std::unique_ptr<InjectionContainer> buildContainer(const CommandLineProgram& program,
                                                   const std::function<PlatformServices()>& makePlatform,
                                                   CompositionOptions options) {
    PlatformServices platform;
    try {
        platform = makePlatform();
    } catch (...) {
        const auto appDirectories = program.fallbackDirectories();
        LogRepositoryImpl::logWithoutFrontEnd(appDirectories.get(), nullptr, "Unhandled error",
                                              std::current_exception());
        throw;
    }
    return InjectionContainer::init(std::move(platform), std::move(options));
}

int runCommandLine(int argc, char** argv, const CommandLineProgram& program) {
    writeTerminalInUtf8();
    const std::vector<std::string> args = commandLineArguments(argc, argv);
    // Only as the sole argument: --headless --help reaches parseArguments, which does not know
    // --help, and ends as an error with code 2.
    if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
        std::fputs(usage(program).c_str(), stdout);
        return 0;
    }
    if (args.size() == 2 && args[1] == "--version") {
        std::printf("%s %s\n", PackageInfo::ofRunningApplication().applicationName.c_str(),
                    VersionService::create().version.c_str());
        return 0;
    }
    const auto arguments = parseArguments(args);
    if (!arguments) {
        std::fputs(usage(program).c_str(), stderr);
        return 2;
    }
    const auto& maintenance = arguments->maintenance;
    // A tool takes neither --headless nor --port, so --regenerate all --port 8080 ends with code
    // 2, as does --type both alone.
    if (maintenance.any() && (!maintenance.valid() || arguments->headless || arguments->port)) {
        std::fputs(usage(program).c_str(), stderr);
        return 2;
    }
    if (!arguments->headless && !maintenance.any()) {
        if (!program.runWindow) {
            std::fputs("This program has no window: give it --headless or a maintenance option.\n\n", stderr);
            std::fputs(usage(program).c_str(), stderr);
            return 2;
        }
        if (arguments->sourceFolder) {
            std::fputs("--source-folder goes with --headless; the window keeps its folder in the settings.\n\n",
                       stderr);
            std::fputs(usage(program).c_str(), stderr);
            return 2;
        }
        CompositionOptions options;
        if (arguments->port) {
            options.serverPort = *arguments->port;
        }
        return program.runWindow(std::move(options));
    }
    // Reached with --headless or with exactly one valid tool, never with both.
    return runWithoutWindow(*arguments, program);
}

}  // namespace quorvel
