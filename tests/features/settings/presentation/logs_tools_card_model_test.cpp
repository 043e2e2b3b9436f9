/*
 * Checks how the log tools card reports failures and that opening a viewer holds up neither the
 * window nor other work. The fake viewer is given functions that throw, or is held so that its
 * calls stay unfinished. The two actions differ: a failure to open the latest log is shown to the
 * user, while one for the folder goes to the log.
 */
#include "src/features/settings/presentation/logs_tools_card_model.hpp"

#include <gtest/gtest.h>

#include "src/core/errors/plain_exception.hpp"
#include "tests/support/ui/ui_test_environment.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

class LogsToolsCardModelTest : public ::testing::Test {
  protected:
    LogsToolsCardModelTest() { card.setServices(environment.services.get()); }

    // The card is declared after the environment so that it is destroyed before the services it
    // was given.
    UiTestEnvironment environment;
    LogsToolsCardModel card;
};

TEST_F(LogsToolsCardModelTest, OpeningTheLatestLogBeforeAnyLogShowsTheFailureOnTheErrorColour) {
    // The function throws when the viewer is asked to open the log. The card shows what() and not
    // the bare message, hence the "Exception: " in the expected text.
    environment.logViewer.latestLogFailure = [] {
        throw PlainException("Le dernier fichier de log n'existe pas.");
    };
    card.openLatestLogFile();
    ASSERT_TRUE(waitUntil([&] { return !environment.snackBars.empty(); }));
    EXPECT_EQ(environment.snackBars[0].text,
              QStringLiteral("Exception: Le dernier fichier de log n'existe pas."));
    EXPECT_EQ(environment.snackBars[0].style, SnackBarController::Style::Error);
}

TEST_F(LogsToolsCardModelTest, AFailureToOpenTheFolderIsLoggedOnly) {
    environment.logViewer.logsFolderFailure = [] {
        throw std::runtime_error("no file manager");
    };
    card.openLogsFolder();
    // Waiting for the log entry first ensures the failure has been handled before the absence of a
    // snack bar is checked.
    ASSERT_TRUE(waitUntil([&] { return environment.log.contains("Unhandled error"); }));
    EXPECT_TRUE(environment.snackBars.empty());
}

TEST_F(LogsToolsCardModelTest, BothOpenWhileAnEarlierViewerIsStillOpen) {
    environment.logViewer.hold();  // the viewers stay open
    card.openLatestLogFile();
    card.openLatestLogFile();
    card.openLogsFolder();
    // Each runs at once, neither on the GUI thread nor waiting for the work pool.
    EXPECT_TRUE(waitUntil([&] {
        // All three openings are counted while none has finished, which could not happen if one
        // waited for the one before.
        return environment.logViewer.latestLogOpenings == 2 && environment.logViewer.logsFolderOpenings == 1;
    }));
    std::atomic<bool> poolFree{false};
    // A probe task: it runs while the three viewers are still held, so they have not used up the
    // pool.
    environment.workPool.post([&poolFree] { poolFree = true; });
    EXPECT_TRUE(waitUntil([&] { return poolFree.load(); }));
    environment.logViewer.release();
    processEventsFor(50ms);
    EXPECT_TRUE(environment.snackBars.empty());
}

}  // namespace
}  // namespace quorvel::test
