#include "src/app/command_line.hpp"
#include "src/app/windows/windows_platform_services.hpp"
#include "src/core/platform/memory_allocator.hpp"

// The server without its window on Windows, and the maintenance tools: the application's command line
// over the Windows platform layer, with the window's settings.
int main(int argc, char** argv) {
    quorvel::tuneMemoryAllocatorForServing();
    quorvel::CommandLineProgram program;
    program.name = "quorvel_server.exe";
    program.platformServices = quorvel::windowsPlatformServices;
    program.fallbackDirectories = quorvel::windowsAppDirectories;
    return quorvel::runCommandLine(argc, argv, program);
}
