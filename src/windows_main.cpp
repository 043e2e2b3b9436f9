#include <memory>
#include <string>
#include <vector>

#include "src/app/command_line.hpp"
#include "src/core/platform/json_file_preferences.hpp"
#include "src/core/platform/memory_allocator.hpp"
#include "src/core/platform/system_platform.hpp"
#include "src/core/platform/windows/win32_app_directories.hpp"
#include "src/core/platform/windows/win32_paths.hpp"
#include "src/core/platform/windows/win32_process_runner.hpp"

// The server without its window on Windows, and the maintenance tools: the application's command line
// over the Windows platform layer. The preferences are a JSON file in the roaming application folder (the
// window's source folder, under the same key), the log goes to the local one.
int wmain(int argc, wchar_t** wideArgv) {
    quorvel::tuneMemoryAllocatorForServing();
    // The program writes UTF-8 (paths, names in its messages): the console shows it as such.
    SetConsoleOutputCP(CP_UTF8);
    // The arguments in UTF-8, as the rest of the program reads text.
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(quorvel::utf8FromWide(wideArgv[i]));
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    quorvel::CommandLineProgram program;
    program.name = "quorvel_server.exe";
    program.platformServices = [] {
        quorvel::PlatformServices platform;
        auto directories = std::make_unique<quorvel::Win32AppDirectories>();
        platform.preferences = std::make_unique<quorvel::JsonFilePreferences>(
            directories->settingsDirectory() / quorvel::JsonFilePreferences::fileName);
        platform.clock = std::make_unique<quorvel::SystemClock>();
        platform.appDirectories = std::move(directories);
        platform.processRunner = std::make_unique<quorvel::Win32ProcessRunner>();
        platform.fileLocks = quorvel::makeSystemFileLocks();
        return platform;
    };
    program.fallbackDirectories = [] { return std::make_unique<quorvel::Win32AppDirectories>(); };
    return quorvel::runCommandLine(argc, argv.data(), program);
}
