/*
 * Checks that the home page model picks its view from the stored source folder path, and that it
 * reads this path when asked and not by itself. A read completes asynchronously: setServices or
 * loadSourceFolder starts it, and the test must then run the event loop before hasSourceFolder can
 * change. UiTestEnvironment supplies the fake repository and the log that the tests steer and
 * inspect.
 */
#include "src/features/home/presentation/home_page_model.hpp"

#include <gtest/gtest.h>

#include "tests/support/ui/ui_test_environment.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// Changes the stored path as the settings page does. Out of line: g++ 12 inlines the fake's optional<string>
// assignment into the test and then warns of an uninitialised string that is not (-Wmaybe-uninitialized).
[[gnu::noinline]] void storeSourceFolder(ISourceFolderRepository& repository,
                                         const std::optional<std::string>& path) {
    if (path) {
        repository.setSourceFolderPath(*path);
    } else {
        repository.clearSourceFolderPath();
    }
}

TEST(HomePageModelTest, TheStoredPathChoosesTheView) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        bool statusCard;
    };
    // Having a value is what counts, not its length: an empty text shows the status card like a
    // real folder.
    for (const Case& c : {Case{"nothing stored", std::nullopt, false}, Case{"a folder", "/photos", true},
                          Case{"the empty text", "", true}}) {
        SCOPED_TRACE(c.name);
        UiTestEnvironment environment(c.stored);
        HomePageModel page;
        EXPECT_FALSE(page.hasSourceFolder());  // until the first read completes
        page.setServices(environment.services.get());
        // A fixed time, because with nothing stored the answer stays false and there is no change
        // to wait for.
        processEventsFor(100ms);
        EXPECT_EQ(page.hasSourceFolder(), c.statusCard);
    }
}

TEST(HomePageModelTest, ReloadingAfterTheSettingsPageShowsTheFolderClearedOrChosenThere) {
    UiTestEnvironment environment("/photos/cabinet");
    HomePageModel page;
    page.setServices(environment.services.get());
    ASSERT_TRUE(waitUntil([&] { return page.hasSourceFolder(); }));

    storeSourceFolder(environment.sourceFolder, std::nullopt);
    processEventsFor(50ms);
    EXPECT_TRUE(page.hasSourceFolder());  // not read again until asked
    page.loadSourceFolder();
    EXPECT_TRUE(waitUntil([&] { return !page.hasSourceFolder(); }));

    storeSourceFolder(environment.sourceFolder, "/photos/autre");
    page.loadSourceFolder();
    EXPECT_TRUE(waitUntil([&] { return page.hasSourceFolder(); }));
}

TEST(HomePageModelTest, AFailedReadIsLoggedAndKeepsTheView) {
    UiTestEnvironment environment("/photos");
    HomePageModel page;
    page.setServices(environment.services.get());
    // The first read must be through before the repository starts to fail, or there would be no
    // view to keep.
    ASSERT_TRUE(waitUntil([&] { return page.hasSourceFolder(); }));
    environment.sourceFolder.failing = true;
    page.loadSourceFolder();
    ASSERT_TRUE(waitUntil([&] { return environment.log.contains("Unhandled error"); }));
    EXPECT_TRUE(page.hasSourceFolder());
}

TEST(HomePageModelTest, APageGoneBeforeTheReadCompletesReceivesNothing) {
    UiTestEnvironment environment("/photos");
    // With a failing read, a result delivered to the page would leave a log entry, so a log
    // without one shows that it was dropped.
    environment.sourceFolder.failing = true;
    auto page = std::make_unique<HomePageModel>();
    page->setServices(environment.services.get());
    page.reset();
    processEventsFor(100ms);
    EXPECT_FALSE(environment.log.contains("Unhandled error"));
}

}  // namespace
}  // namespace quorvel::test
