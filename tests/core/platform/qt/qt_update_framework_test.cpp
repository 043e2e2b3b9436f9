/*
 * Runs QtUpdateFramework against an HTTP server on the same machine. A test serves a feed under
 * some path, points the framework at it, starts a check and processes Qt events until the outcome
 * arrives. The fixture's subscription appends outcomes to one vector, which the tests read by
 * index or count. A feed must therefore be served before the check that reads it. The last test
 * puts AutoUpdaterService on top of the same framework, so the checks started by the service land
 * in that vector too.
 */
#include "src/core/platform/qt/qt_update_framework.hpp"

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "src/core/platform/in_memory_preferences.hpp"
#include "src/core/services/auto_updater_service.hpp"
#include "tests/support/fake_log_repository.hpp"
#include "tests/support/qt/local_http_server.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;
using Result = UpdateCheckOutcome::Result;
using Kind = UpdateCheckError::Kind;

// The number after the plus counts as well: against this version a feed with 1.4.0+28 is an
// update, while 1.4.0+27 is up to date.
constexpr const char* runningVersion = "1.4.0+27";

// An appcast feed listing these releases (version, download link).
QByteArray appcast(const std::vector<std::pair<std::string, std::string>>& releases) {
    std::string feed = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
<channel><title>Quorvel Serveur</title>
)";
    // An empty list gives a channel without items. That is a valid feed with nothing released,
    // which has to end as upToDate and not as a failure.
    for (const auto& [version, url] : releases) {
        // Version and link go into the XML as they are, so callers must pass texts without quotes,
        // ampersands or angle brackets.
        feed += "<item><title>Version " + version + "</title><enclosure url=\"" + url +
                "\" sparkle:version=\"" + version + "\" type=\"application/octet-stream\"/></item>\n";
    }
    return QByteArray::fromStdString(feed + "</channel></rss>\n");
}

// Callers pass the version without its build number: the link for release 1.5.0+30 ends in
// quorvel-1.5.0.exe.
std::string download(const std::string& version) {
    return "https://downloads.example.com/quorvel-" + version + ".exe";
}

// The error is held as an exception pointer, whose type can only be found by throwing it again.
// Both no error and an exception of another type give nullopt, so comparing the result with an
// expected kind fails in either case.
std::optional<Kind> failureKind(const UpdateCheckOutcome& outcome) {
    if (!outcome.error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(outcome.error);
    } catch (const UpdateCheckError& error) {
        return error.kind();
    } catch (...) {
        return std::nullopt;
    }
}

// The order of the members matters. The subscription is declared last and so destroyed first,
// while the framework and the vector its callback writes to still exist.
class QtUpdateFrameworkTest : public ::testing::Test {
  protected:
    // The members are all constructed when this body runs, so the callback may use them. Tests
    // that need other limits or a package kind call makeFramework again.
    QtUpdateFrameworkTest() { makeFramework(UpdateCheckLimits{}); }

    void makeFramework(UpdateCheckLimits limits, std::string downloadSystem = {}) {
        // Ends the subscription to the old framework before the assignment below destroys that
        // framework. On the first call the subscription is still a default-constructed one.
        subscription.cancel();
        framework = std::make_unique<QtUpdateFramework>(runningVersion, std::move(downloadSystem), limits);
        subscription = framework->subscribeToOutcomes(
            inlineExecutor(), [this](const UpdateCheckOutcome& outcome) { outcomes.push_back(outcome); });
    }

    // Checks the feed at this target of the local server; the outcome.
    UpdateCheckOutcome check(const QByteArray& target, bool inBackground = false) {
        framework->setFeedUrl(server.origin() + target.toStdString());
        // The wait compares with the count from before the check, so a test may call this several
        // times: with three outcomes stored, it ends at the fourth.
        const std::size_t before = outcomes.size();
        framework->checkForUpdates(inBackground);
        EXPECT_TRUE(processEventsUntil([&] { return outcomes.size() > before; }));
        // A wait that ran out has already been recorded as a failure, but EXPECT lets the function
        // go on; calling back() on an empty vector would be undefined.
        return outcomes.empty() ? UpdateCheckOutcome{} : outcomes.back();
    }

    QCoreApplication& application = testApplication();  // first: the server's socket needs its event loop
    LocalHttpServer server;
    std::unique_ptr<QtUpdateFramework> framework;
    std::vector<UpdateCheckOutcome> outcomes;
    Subscription subscription;
};

// The newest release is picked by its version, not by its place in the feed, and then compared
// with the running one. Among 1.4.1+28, 1.10.0+40 and 1.9.2+35 the middle one wins, because 10 is
// greater than 9 as a number. The latest version is told even when there is no update.
TEST_F(QtUpdateFrameworkTest, ComparesTheNewestReleaseOfTheFeedWithTheRunningVersion) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> releases;
        Result result;
        std::string latest;
    };
    // In the case with entries left out, 2.0.0-beta does not parse as a version, and 3.0.0 and
    // 4.0.0 have links that are neither http nor https. They are skipped one by one without
    // failing the feed, so 1.4.1+28 is the newest that remains.
    for (const Case& c : {
             Case{"newer", {{"1.5.0+30", download("1.5.0")}}, Result::updateAvailable, "1.5.0+30"},
             Case{"same", {{"1.4.0+27", download("1.4.0")}}, Result::upToDate, "1.4.0+27"},
             Case{"older", {{"1.3.9+20", download("1.3.9")}}, Result::upToDate, "1.3.9+20"},
             Case{"a newer build of the same version",
                  {{"1.4.0+28", download("1.4.0")}},
                  Result::updateAvailable,
                  "1.4.0+28"},
             Case{"several, out of order",
                  {{"1.4.1+28", download("1.4.1")},
                   {"1.10.0+40", download("1.10.0")},
                   {"1.9.2+35", download("1.9.2")}},
                  Result::updateAvailable,
                  "1.10.0+40"},
             Case{"several, all older",
                  {{"1.3.0+1", download("1.3.0")}, {"1.0.0+1", download("1.0.0")}},
                  Result::upToDate,
                  "1.3.0+1"},
             Case{"unreadable versions and links left out",
                  {{"2.0.0-beta", download("2.0.0")},
                   {"3.0.0", "file:///tmp/evil.exe"},
                   {"4.0.0", "ftp://x/y"},
                   {"1.4.1+28", download("1.4.1")}},
                  Result::updateAvailable,
                  "1.4.1+28"},
             Case{"nothing released on the channel", {}, Result::upToDate, ""},
         }) {
        SCOPED_TRACE(c.name);
        // Each case serves its own feed under the same path, so this has to come before the check.
        server.serve("/appcast.xml", {200, appcast(c.releases)});
        const UpdateCheckOutcome outcome = check("/appcast.xml");
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.latestVersion, c.latest);
        EXPECT_EQ(outcome.runningVersion, runningVersion);
        EXPECT_FALSE(outcome.inBackground);
        if (c.result == Result::updateAvailable) {
            // Cuts off the build number, as the links are made without it: 1.5.0+30 becomes 1.5.0.
            // Without a plus, find gives npos and the whole text is kept.
            const std::string version = c.latest.substr(0, c.latest.find('+'));
            EXPECT_EQ(outcome.downloadUrl, download(version));
        } else {
            // The feed may well hold a link for this release, but an outcome without an update
            // must not pass it on.
            EXPECT_EQ(outcome.downloadUrl, "");
        }
    }
}

TEST_F(QtUpdateFrameworkTest, AnInstalledPackageIsOfferedTheDownloadOfItsOwnKind) {
    // The package kind is given at construction, so the framework made by the fixture is replaced.
    // The kind is matched with sparkle:os: both enclosures carry 1.5.0 and the Windows one comes
    // first, yet the .deb has to be chosen.
    makeFramework(UpdateCheckLimits{}, "linux-deb");
    server.serve("/appcast.xml",
                 {200, R"(<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
<channel><item>
  <enclosure url="https://downloads.example.com/quorvel-1.5.0.exe" sparkle:version="1.5.0" sparkle:os="windows"/>
  <enclosure url="https://downloads.example.com/quorvel-serveur_1.5.0_amd64.deb" sparkle:version="1.5.0"
             sparkle:os="linux-deb"/>
</item></channel></rss>)"});
    const UpdateCheckOutcome outcome = check("/appcast.xml");
    EXPECT_EQ(outcome.result, Result::updateAvailable);
    EXPECT_EQ(outcome.downloadUrl, "https://downloads.example.com/quorvel-serveur_1.5.0_amd64.deb");
}

TEST_F(QtUpdateFrameworkTest, AFeedThatCannotBeReadIsAFailedCheck) {
    struct Case {
        const char* name;
        LocalHttpServer::Response response;
        Kind kind;
    };
    // The feed itself plus 1,048,576 blanks, so more than one mebibyte. XML allows blanks after
    // the root element, which leaves the size as the only reason to refuse it.
    const QByteArray tooLarge = appcast({{"9.0.0", download("9.0.0")}}) + QByteArray(1024 * 1024, ' ');
    // A feed whose items are all unusable is invalidFeed, unlike a channel without items, which is
    // upToDate. The server error carries a readable feed with a newer release, to show that the
    // status decides and the body is ignored. With the length untold, the size can only be found
    // by counting the bytes received.
    for (const Case& c : {
             Case{"malformed XML", {200, "<rss><channel><item><enclosure url='x'"}, Kind::invalidFeed},
             Case{"empty", {200, ""}, Kind::invalidFeed},
             Case{"an HTML page", {200, "<html><body>Maintenance</body></html>"}, Kind::invalidFeed},
             Case{"no usable release", {200, appcast({{"9.0.0", "javascript:alert(1)"}})}, Kind::invalidFeed},
             Case{"too large", {200, tooLarge}, Kind::tooLarge},
             Case{"too large, length untold", LocalHttpServer::Response::closeDelimited(200, tooLarge),
                  Kind::tooLarge},
             Case{"not found", {404, "Not found"}, Kind::unreachable},
             Case{"server error", {500, appcast({{"9.0.0", download("9.0.0")}})}, Kind::unreachable},
         }) {
        SCOPED_TRACE(c.name);
        server.serve("/feed", c.response);
        const UpdateCheckOutcome outcome = check("/feed");
        EXPECT_EQ(outcome.result, Result::failed);
        EXPECT_EQ(failureKind(outcome), c.kind);
    }
}

TEST_F(QtUpdateFrameworkTest, AFeedOneMebibyteLongIsStillRead) {
    QByteArray feed = appcast({{"1.5.0", download("1.5.0")}});
    // Pads the feed to exactly 1,048,576 bytes, a size that must still be accepted; the too large
    // cases above go beyond it.
    feed += QByteArray(1024 * 1024 - feed.size(), ' ');
    server.serve("/feed", {200, feed});
    EXPECT_EQ(check("/feed").result, Result::updateAvailable);
}

TEST_F(QtUpdateFrameworkTest, AnUnreachableServerIsAFailedCheck) {
    quint16 closedPort = 0;
    {
        // Listening on port 0 lets the system choose a free port. The probe is closed at the end
        // of the block, before the check, so that nothing answers there.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    // The steps of check() are written out here because that method always uses the address of the
    // running server.
    framework->setFeedUrl("http://127.0.0.1:" + std::to_string(closedPort) + "/appcast.xml");
    framework->checkForUpdates(false);
    // ASSERT and not EXPECT: the lines below read the first element, which must exist.
    ASSERT_TRUE(processEventsUntil([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes[0].result, Result::failed);
    EXPECT_EQ(failureKind(outcomes[0]), Kind::unreachable);
}

TEST_F(QtUpdateFrameworkTest, ASlowServerIsGivenUpAfterTheTimeout) {
    // Only the timeout is shortened; the other limits keep their defaults.
    makeFramework({.timeout = 300ms});
    server.serve("/slow", LocalHttpServer::Response::stalled());
    // Taken before the request, so the last expectation shows that the check waited the full 300
    // ms and did not fail early.
    const auto started = std::chrono::steady_clock::now();
    const UpdateCheckOutcome outcome = check("/slow");
    EXPECT_EQ(outcome.result, Result::failed);
    EXPECT_EQ(failureKind(outcome), Kind::timedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
}

TEST_F(QtUpdateFrameworkTest, FollowsRedirectsUpToTheLimit) {
    server.serve("/feed", {200, appcast({{"1.5.0", download("1.5.0")}})});
    // /5-1 -> /5-2 -> ... -> /5-5 -> /feed: five redirects; /6-1 ... /6-6 -> /feed: six.
    for (const int hops : {5, 6}) {
        for (int hop = 1; hop <= hops; ++hop) {
            const QByteArray next = hop == hops
                                        ? QByteArray("/feed")
                                        : "/" + QByteArray::number(hops) + "-" + QByteArray::number(hop + 1);
            server.serve("/" + QByteArray::number(hops) + "-" + QByteArray::number(hop),
                         {302, "", "Location: " + next + "\r\n"});
        }
    }
    // Five redirects are still followed, and the feed behind them is read.
    EXPECT_EQ(check("/5-1").result, Result::updateAvailable);
    // The same readable feed lies behind six redirects, so only their number can make this check
    // fail.
    const UpdateCheckOutcome outcome = check("/6-1");
    EXPECT_EQ(outcome.result, Result::failed);
    EXPECT_EQ(failureKind(outcome), Kind::unreachable);

    // The limit also ends a path that redirects to itself; without it the check would go round
    // until the timeout.
    server.serve("/loop", {302, "", "Location: /loop\r\n"});
    EXPECT_EQ(failureKind(check("/loop")), Kind::unreachable);
}

// A foreground check asked for while another is running joins it, whereas the background check
// runs beside it. Three calls thus give two outcomes, one of each sort, and two requests.
TEST_F(QtUpdateFrameworkTest, AForegroundCheckAskedAgainWhileUnderWayIsToldOnce) {
    server.serve("/feed", {200, appcast({{"1.5.0", download("1.5.0")}})});
    framework->setFeedUrl(server.origin() + "/feed");
    framework->checkForUpdates(false);
    framework->checkForUpdates(false);  // a second click on the button
    framework->checkForUpdates(true);   // the hourly check, meanwhile
    ASSERT_TRUE(processEventsUntil([&] { return outcomes.size() == 2; }));
    // The condition is never true, so events are processed for the whole 200 ms, giving a surplus
    // outcome the time to show up. The result of this wait is of no interest.
    processEventsUntil([] { return false; }, 200ms);  // nothing else comes
    ASSERT_EQ(outcomes.size(), 2U);
    EXPECT_EQ(std::count_if(outcomes.begin(), outcomes.end(), [](const auto& o) { return !o.inBackground; }),
              1);
    // Counted at the server: the second foreground call did not send a request whose answer was
    // then dropped.
    EXPECT_EQ(server.targets().size(), 2U);

    EXPECT_EQ(check("/feed").result, Result::updateAvailable);  // once it has ended, a new one runs
    EXPECT_EQ(server.targets().size(), 3U);
}

TEST_F(QtUpdateFrameworkTest, ChecksAtTheScheduledIntervalInTheBackground) {
    server.serve("/feed", {200, appcast({{"1.4.0+27", download("1.4.0")}})});
    framework->setFeedUrl(server.origin() + "/feed");
    framework->setScheduledCheckInterval(1s);
    // No check is asked for here, the interval alone has to start it. Five seconds for an interval
    // of one leave room on a slow machine.
    ASSERT_TRUE(processEventsUntil([&] { return !outcomes.empty(); }, 5s));
    EXPECT_TRUE(outcomes[0].inBackground);
    EXPECT_EQ(outcomes[0].result, Result::upToDate);
}

// A feed read over https may offer https links only, while one read over http may offer both.
// Other schemes, a link without a host and a relative link are refused whatever the feed. The rule
// is a static function of two addresses, so no server or event loop is needed.
TEST(QtUpdateFramework, OffersAnHttpDownloadLinkOnlyFromAnHttpFeed) {
    struct Case {
        const char* feed;
        const char* link;
        bool accepted;
    };
    for (const Case& c :
         {Case{"https://storage.example.com/feed", "https://downloads.example.com/q.exe", true},
          Case{"https://storage.example.com/feed", "http://downloads.example.com/q.exe", false},
          Case{"http://127.0.0.1:8080/feed", "http://127.0.0.1:8080/q.exe", true},
          Case{"http://127.0.0.1:8080/feed", "https://downloads.example.com/q.exe", true},
          Case{"https://storage.example.com/feed", "file:///tmp/q.exe", false},
          Case{"http://127.0.0.1:8080/feed", "ftp://127.0.0.1/q.exe", false},
          Case{"https://storage.example.com/feed", "https:///q.exe", false},
          Case{"https://storage.example.com/feed", "/q.exe", false}}) {
        SCOPED_TRACE(std::string(c.feed) + " -> " + c.link);
        EXPECT_EQ(QtUpdateFramework::acceptsDownloadLink(QUrl(c.feed), QUrl(c.link)), c.accepted);
    }
}

TEST_F(QtUpdateFrameworkTest, MayBeAskedFromAnotherThread) {
    server.serve("/feed", {200, appcast({{"1.5.0", download("1.5.0")}})});
    // The thread has ended before the main thread processes events, so the check must not depend
    // on an event loop in the thread that asked for it.
    std::thread([this] {
        framework->setFeedUrl(server.origin() + "/feed");
        framework->checkForUpdates(false);
    }).join();
    ASSERT_TRUE(processEventsUntil([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes[0].result, Result::updateAvailable);
}

TEST_F(QtUpdateFrameworkTest, OnlyAnHttpOrHttpsFeedIsRead) {
    for (const char* feed : {"", "file:///etc/passwd", "ftp://127.0.0.1/appcast.xml", "not a url"}) {
        SCOPED_TRACE(feed);
        // Emptied for each address, so that the count of one below belongs to this check alone.
        outcomes.clear();
        framework->setFeedUrl(feed);
        framework->checkForUpdates(false);
        // No events are processed before this line: a refused address is reported before
        // checkForUpdates returns.
        ASSERT_EQ(outcomes.size(), 1U);
        EXPECT_EQ(outcomes[0].result, Result::failed);
        EXPECT_EQ(failureKind(outcomes[0]), Kind::unreachable);
    }
    // Unlike a bad feed address, a bad page address or running version is not told as an outcome
    // but thrown at the caller.
    EXPECT_THROW(framework->openDownloadPage("file:///etc/passwd"), std::invalid_argument);
    EXPECT_THROW((void)std::make_unique<QtUpdateFramework>("not a version"), std::invalid_argument);
}

// The service's feed address, at a local server named by the environment, as the deployment's tests do.
TEST_F(QtUpdateFrameworkTest, TheServiceReadsTheChannelsFeedAtTheAddressTheEnvironmentGives) {
    ::setenv("QUORVEL_UPDATE_HOST", server.origin().c_str(), 1);
    ::setenv("QUORVEL_UPDATE_BUCKET", "quorvel-test.example", 1);
    // The location keeps what it read, so the variables can be unset right away and do not reach
    // other tests.
    const UpdateFeedLocation location = UpdateFeedLocation::fromEnvironment();
    ::unsetenv("QUORVEL_UPDATE_HOST");
    ::unsetenv("QUORVEL_UPDATE_BUCKET");
    // The two channels hold different releases, so the outcome shows which feed was read: 1.4.0+27
    // on stable is up to date, 1.5.0+1 on beta is an update.
    server.serve("/v0/b/quorvel-test.example/o/server%2Fwin%2Fstable%2Flatest%2Fappcast.xml?alt=media",
                 {200, appcast({{"1.4.0+27", download("1.4.0")}})});
    server.serve("/v0/b/quorvel-test.example/o/server%2Fwin%2Fbeta%2Flatest%2Fappcast.xml?alt=media",
                 {200, appcast({{"1.5.0+1", download("1.5.0")}})});

    InMemoryPreferences preferences;
    FakeLogRepository log;
    AutoUpdaterService service(preferences, *framework, log, location);
    // With empty preferences, setup alone leads to one background check of the stable channel.
    service.setup();
    ASSERT_TRUE(processEventsUntil([&] { return outcomes.size() == 1; }));
    EXPECT_EQ(outcomes[0].result, Result::upToDate);
    EXPECT_TRUE(outcomes[0].inBackground);

    // The channel is changed first, then the feed address is renewed, and only then is the check
    // started that has to read the beta feed.
    service.setChannel("beta");
    service.updateFeedUrl();
    service.checkForUpdates();
    ASSERT_TRUE(processEventsUntil([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes[1].result, Result::updateAvailable);
    EXPECT_EQ(outcomes[1].latestVersion, "1.5.0+1");
    // One request for each outcome: changing the channel and the address did not send any of their
    // own.
    EXPECT_EQ(server.targets().size(), 2U);
    EXPECT_TRUE(
        log.contains("[DEBUG] AutoUpdaterService: Foreground update check: version 1.5.0+1 is available "
                     "(running 1.4.0+27)"));
}

}  // namespace
}  // namespace quorvel::test
