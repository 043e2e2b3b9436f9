#pragma once

#include <functional>
#include <memory>
#include <string>

#include "src/core/di/injection_container.hpp"

namespace quorvel {

// What a program of this application brings to the command line that every one of them shares: the
// options --help, --version, --headless [--source-folder DIR] [--port PORT], --regenerate and
// --migrate-folders, and the window when the program has one.
struct CommandLineProgram {
    // The program's file name, as its usage shows it.
    std::string name;
    // The platform pieces of the services (the clock, folders, preferences, locks and process runner);
    // a window adds its desktop integration to them.
    std::function<PlatformServices()> platformServices;
    // Folders that can be made when building the platform pieces failed, to log that failure.
    std::function<std::unique_ptr<IAppDirectories>()> fallbackDirectories;
    // Runs the window with these options (only --port, if any, is set) and gives its exit code; empty for
    // a program without a window, which then needs an option.
    std::function<int(CompositionOptions)> runWindow;
};

// Runs the program as its command line asks and gives the process's exit code (see the usage text). The
// arguments are read as UTF-8 (commandLineArguments), and the terminal shows the program's UTF-8 output.
int runCommandLine(int argc, char** argv, const CommandLineProgram& program);

// Builds the services over the platform pieces that makePlatform builds. A failure is logged as "Unhandled
// error" before it is thrown: by the container, or here when building the platform pieces failed (the log
// front end stands on them: straight into the fallback directories' log folder, and to standard error).
std::unique_ptr<InjectionContainer> buildContainer(const CommandLineProgram& program,
                                                   const std::function<PlatformServices()>& makePlatform,
                                                   CompositionOptions options);

}  // namespace quorvel
