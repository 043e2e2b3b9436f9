/*
 * Runs the start-up steps under one outer catch that turns a failure into a reported error and a
 * false result. The two optional steps have their own inner catch, so control falls through to the
 * next step after logging.
 */
#include "src/app/startup_sequence.hpp"

#include "src/core/async/unhandled_error.hpp"

namespace quorvel {

bool runStartupSequence(const StartupSteps& steps) {
    try {
        steps.initContainer();
        steps.installErrorHooks();
        steps.setupAutoUpdater();
        try {
            steps.setupLaunchAtStartup();
        } catch (...) {
            // The log exists by now, since initContainer has returned. If logging itself throws,
            // the outer catch takes it and start-up ends.
            steps.log().logException("Erreur lors du setup launch at startup (non bloquante)",
                                     std::current_exception());
        }
        steps.startUserInterface();
        steps.configureDesktopWindow();
        try {
            steps.setupAutoStartWebService();
        } catch (...) {
            steps.log().logException("Erreur lors du démarrage automatique du webservice (non bloquante)",
                                     std::current_exception());
        }
        return true;
    } catch (...) {
        reportUnhandledError(std::current_exception());
        return false;
    }
}

void setupAutoUpdater(AutoUpdaterService& autoUpdater) {
    autoUpdater.setup();
}

void setupLaunchAtStartup(LaunchAtStartupService& launchAtStartup) {
    launchAtStartup.setup();
    launchAtStartup.ensureDefaultEnabled();
}

}  // namespace quorvel
