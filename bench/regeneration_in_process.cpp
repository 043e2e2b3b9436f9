// The API server and a regeneration of every photo in one process, as in the window when a user starts a
// regeneration from the settings while devices use the server: for bench/regeneration.sh, which lists
// patients from a client meanwhile.
//
//   quorvel_regeneration_bench SOURCE_FOLDER PORT PLUGIN_FOLDER [WORK_THREADS]
//
// WORK_THREADS: the work pool's size, when not the application's own (to compare sizes).
// Prints "ready" once the server listens. Each line then read from the standard input starts a run of
// thumbnails and previews of every photo, the count first on the work pool's background lane, as the
// settings card does; its end prints "done PROCESSED/TOTAL FAILED MILLISECONDS". The end of the input
// stops the server and the program.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>

#include "src/core/async/subscription.hpp"
#include "src/core/di/injection_container.hpp"
#include "src/core/platform/in_memory_preferences.hpp"
#include "src/core/platform/qt/qprocess_runner.hpp"
#include "src/core/platform/qt/qt_app_directories.hpp"
#include "src/core/platform/system_platform.hpp"
#include "src/core/time/clock.hpp"

namespace {

// One run as the settings card makes it: the count on the background lane, then the run.
void regenerate(quorvel::InjectionContainer& container) {
    const auto started = std::chrono::steady_clock::now();
    std::promise<quorvel::RegenerationStats> counted;
    container.workPool->post(
        [&] {
            try {
                counted.set_value(
                    container.regenerationService->getRegenerationStats(quorvel::RegenerationType::both));
            } catch (...) {
                counted.set_exception(std::current_exception());
            }
        },
        quorvel::WorkPool::Lane::background);
    const quorvel::RegenerationStats stats = counted.get_future().get();

    std::promise<void> ended;
    quorvel::RegenerationProgressEntity last;
    const auto stream =
        container.regenerationService->regenerateAllImages(false, quorvel::RegenerationType::both);
    const quorvel::Subscription subscription =
        stream->subscribe(quorvel::inlineExecutor(),
                          {[&last](const quorvel::RegenerationProgressEntity& progress) { last = progress; },
                           [](const std::exception_ptr&) {},
                           [&ended] {
                               ended.set_value();
                           }},
                          quorvel::RegenerationProgressStream::Start::withCurrent);
    ended.get_future().wait();
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    std::printf("done %lld/%lld %lld %lld (counted %lld)\n", static_cast<long long>(last.processed),
                static_cast<long long>(last.total), static_cast<long long>(last.failed),
                static_cast<long long>(milliseconds), static_cast<long long>(stats.total));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fputs("Usage: quorvel_regeneration_bench SOURCE_FOLDER PORT PLUGIN_FOLDER [WORK_THREADS]\n", stderr);
        return 2;
    }
    QCoreApplication::setOrganizationName("Quorvel");
    QCoreApplication::setApplicationName("quorvel_regeneration_bench");

    quorvel::PlatformServices platform;
    platform.clock = std::make_unique<quorvel::SystemClock>();
    platform.appDirectories = std::make_unique<quorvel::QtAppDirectories>();
    platform.processRunner = std::make_unique<quorvel::QProcessRunner>();
    platform.preferences = std::make_unique<quorvel::InMemoryPreferences>();
    platform.fileLocks = quorvel::makeSystemFileLocks();
    quorvel::CompositionOptions options;
    options.sourceFolderOverride = argv[1];
    options.serverPort = static_cast<std::uint16_t>(std::atoi(argv[2]));
    options.pluginDirectory = argv[3];
    if (argc == 5) {
        options.workThreads = static_cast<std::size_t>(std::atoi(argv[4]));
    }
    const auto container = quorvel::InjectionContainer::init(std::move(platform), std::move(options));
    container->apiServerService->start();
    std::puts("ready");
    std::fflush(stdout);

    for (std::string line; std::getline(std::cin, line);) {
        regenerate(*container);
    }
    container->apiServerService->stop();
    container->logRepository->flush();
    return 0;
}
