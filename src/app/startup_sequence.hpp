#pragma once

#include <functional>

#include "src/core/log/ilog_repository.hpp"
#include "src/core/services/auto_updater_service.hpp"
#include "src/core/services/launch_at_startup_service.hpp"

namespace quorvel {

// The steps of the window's start-up, run in this order by runStartupSequence.
struct StartupSteps {
    // Builds the services; from then on a failure that nobody waits for is logged as "Unhandled error".
    std::function<void()> initContainer;
    // The log front end, once the container is built.
    std::function<ILogRepository&()> log;
    // The UI toolkit's error hooks: its warnings, and the failures that reach its event dispatch.
    std::function<void()> installErrorHooks;
    std::function<void()> setupAutoUpdater;
    std::function<void()> setupLaunchAtStartup;
    // Builds the window's content (hidden).
    std::function<void()> startUserInterface;
    // Titles, sizes, centres and shows the window once its content is ready.
    std::function<void()> configureDesktopWindow;
    // Launches the automatic start of the API server; returns at once.
    std::function<void()> setupAutoStartWebService;
};

// Runs the start-up steps in order. A failure of the container, the error hooks or the update set-up ends
// the start-up there: it is handed to the unhandled-error handler ("Unhandled error") and false is
// returned, with no window and no automatic start. A failure of the launch-at-login set-up is logged and
// the start-up goes on; so is a failure to launch the automatic start. True once the window is shown and
// the automatic start launched.
bool runStartupSequence(const StartupSteps& steps);

// The update set-up: the feed of the chosen channel, the hourly check, and a background check now.
void setupAutoUpdater(AutoUpdaterService& autoUpdater);

// The launch-at-login set-up: the facility's set-up, then the first-run default.
void setupLaunchAtStartup(LaunchAtStartupService& launchAtStartup);

}  // namespace quorvel
