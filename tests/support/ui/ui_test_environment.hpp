#pragma once

#include <QCoreApplication>
#include <QObject>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "src/core/async/thread_per_task.hpp"
#include "src/core/async/unhandled_error.hpp"
#include "src/core/async/work_pool.hpp"
#include "src/core/di/presentation/app_services.hpp"
#include "src/core/platform/in_memory_preferences.hpp"
#include "src/core/presentation/snack_bar_controller.hpp"
#include "src/features/api_server/data/repositories/patient_repository_impl.hpp"
#include "src/features/image_processing/application/locked_regeneration_service.hpp"
#include "src/features/image_processing/application/regeneration_service.hpp"
#include "src/features/settings/data/repositories/locked_source_folder_repository.hpp"
#include "tests/support/fake_image_processing_repository.hpp"
#include "tests/support/fake_launch_at_login.hpp"
#include "tests/support/fake_log_repository.hpp"
#include "tests/support/fake_source_folder_repository.hpp"
#include "tests/support/fake_update_framework.hpp"
#include "tests/support/gate.hpp"
#include "tests/support/source_folder_locks.hpp"
#include "tests/support/ui/fake_clipboard.hpp"
#include "tests/support/ui/fake_log_viewer.hpp"
#include "tests/support/ui/fake_network_interfaces.hpp"
#include "tests/support/unused_store_repositories.hpp"

namespace quorvel::test {

// Runs the GUI thread's events until the condition holds or the timeout passes; whether it holds.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs the GUI thread's events for a while (to show that something does not happen).
inline void processEventsFor(std::chrono::milliseconds duration) {
    waitUntil([] { return false; }, duration);
}

// One snack bar as the window was asked to show it.
struct ShownSnackBar {
    QString text;
    SnackBarController::Style style;
    int durationMs;
};

// What the window's models stand on, over fakes: a source folder setting in memory (changed through the
// real folder lock, as in the program), a real API server on 127.0.0.1 (an ephemeral port by default) over
// stores it must not reach, started and stopped under the real folder lock, the automatic start flag,
// network interfaces, clipboard and log viewers given by the test, the update and launch-at-login services
// over fake facilities (launch at login set up, as at start-up), a real work pool, and the application
// services that hand all this to the models. Failures that nobody waits for are logged as "Unhandled
// error" in `log`, as in the program. Records the snack bars asked for.
class UiTestEnvironment {
  public:
    explicit UiTestEnvironment(const std::optional<std::string>& sourceFolderPath = std::nullopt,
                               std::uint16_t port = 0)
        : sourceFolder(sourceFolderPath) {
        server = std::make_unique<ApiServerService>(log, patients, media, stats, version, workPool, port,
                                                    "127.0.0.1");
        serverControl = std::make_unique<ApiServerControl>(*server, folderLock.service);
        // One photo at a time.
        regeneration = std::make_unique<LockedRegenerationService>(
            std::make_unique<RegenerationService>(sourceFolder, imageProcessing, log, patientLocks, workPool,
                                                  1),
            folderLock.service);
        launchAtStartup.setup();
        useRegenerationService(*regeneration);
        _previousHandler = setUnhandledErrorHandler(
            [this](const std::exception_ptr& error) { log.logException("Unhandled error", error); });
    }

    ~UiTestEnvironment() {
        regeneration->cancel();
        setUnhandledErrorHandler(_previousHandler);
        if (server->isRunning()) {
            serverControl->stop();
        }
    }

    UiTestEnvironment(const UiTestEnvironment&) = delete;
    UiTestEnvironment& operator=(const UiTestEnvironment&) = delete;

    // Builds the application services anew over this regeneration service (a fake whose runs the test
    // drives), before any model is made.
    void useRegenerationService(IRegenerationService& regenerationService) {
        services = std::make_unique<AppServices>(AppServices::Dependencies{
            lockedSourceFolder, *serverControl, autoStart, version, openLogsFolder, openLatestLogFile, network,
            clipboard, workPool.executor(), workPool.executor(WorkPool::Lane::background),
            [this](std::function<void()> task) {
                viewers.executor()([this, task = std::move(task)] {
                    task();
                    ++ownThreadTasksEnded;
                });
            },
            regenerationService, migratePatientFolders, autoUpdater, launchAtStartup});
        QObject::connect(services->snackBars(), &SnackBarController::requested, services.get(),
                         [this](const QString& text, SnackBarController::Style style, int durationMs) {
                             snackBars.push_back({text, style, durationMs});
                         });
    }

    // Takes every thread the work pool gives its background lane until the returned handle is dropped: what
    // is posted on that lane meanwhile waits, while the request lane goes on, on the one thread left to it.
    [[nodiscard]] std::shared_ptr<void> holdBackgroundLane() {
        auto gate = std::make_shared<Gate>();
        gate->hold();
        std::atomic<std::size_t> holding{0};
        const std::size_t threads = workPool.backgroundThreadCount();
        for (std::size_t i = 0; i < threads; ++i) {
            workPool.post([gate, &holding] { ++holding, gate->pass(); }, WorkPool::Lane::background);
        }
        while (holding < threads) {
            std::this_thread::yield();
        }
        return {nullptr, [gate](void*) {
                    gate->release();
                }};
    }

    // While the background lane is held: returns once every task posted on the request lane so far has run
    // (the one thread left runs them in the order posted), and the GUI continuations they posted.
    void drainRequestLane() {
        std::promise<void> drained;
        workPool.post([&drained] { drained.set_value(); });
        drained.get_future().wait();
        QCoreApplication::processEvents();
    }

    FakeLogRepository log;
    FakeSourceFolderRepository sourceFolder;
    TestFolderLock folderLock{sourceFolder, log};
    LockedSourceFolderRepository lockedSourceFolder{sourceFolder, folderLock.service};
    UnusedPatientRepository patients;
    UnusedMediaRepository media;
    UnusedUserStatsRepository stats;
    VersionService version{"1.4.0", "27"};
    AutoStartWebServiceStateService autoStart;
    FakeLogViewer logViewer;
    OpenLogsFolderUseCase openLogsFolder{logViewer};
    OpenLatestLogFileUseCase openLatestLogFile{logViewer};
    FakeNetworkInterfaces network;
    FakeClipboard clipboard;
    InMemoryPreferences preferences;
    FakeUpdateFramework updateFramework;
    AutoUpdaterService autoUpdater{preferences, updateFramework, log,
                                   UpdateFeedLocation{"https://updates.example.com", "quorvel-test"}};
    FakeLaunchAtLogin launchAtLogin;
    LaunchAtStartupService launchAtStartup{launchAtLogin, preferences,
                                           PackageInfo{"Quorvel Serveur", "/opt/quorvel/quorvel_server_app"}};
    std::unique_ptr<ApiServerService> server;
    std::unique_ptr<ApiServerControl> serverControl;
    // The maintenance tools over the source folder: patient folders renamed by the real store, thumbnails
    // and previews "made" by the fake image processing (which a test can hold up).
    PatientLocks patientLocks;
    FakeImageProcessingRepository imageProcessing;
    PatientRepositoryImpl folderStore{sourceFolder, log, patientLocks};
    MigratePatientFoldersUseCase migratePatientFolders{folderStore, log, folderLock.service};
    // After the server, so destroyed before it: handler tasks still queued run while it exists.
    WorkPool workPool{2};
    std::unique_ptr<IRegenerationService> regeneration;
    ThreadPerTask viewers;
    // The tasks given to the models' own-thread executor that have ended (their GUI continuation posted).
    std::atomic<int> ownThreadTasksEnded{0};
    std::unique_ptr<AppServices> services;
    std::vector<ShownSnackBar> snackBars;

  private:
    UnhandledErrorHandler _previousHandler;
};

}  // namespace quorvel::test
