/*
 * Checks how the update service turns a stored channel and a feed location into calls on an update
 * framework, and what it logs about the outcomes. The channel lives in the preferences; feed
 * address, interval and checks land in the fake framework's call list; outcomes given to tell()
 * come back as log entries. setChannel() does not move the framework to another feed, so
 * updateFeedUrl() has to follow it. The location is given to the constructor or read from the
 * environment when the feed is set, and further tests cover which values are accepted for it.
 */
#include "src/core/services/auto_updater_service.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "src/core/errors/invalid_argument_error.hpp"
#include "src/core/platform/in_memory_preferences.hpp"
#include "src/core/util/percent_decoding.hpp"
#include "tests/support/fake_log_repository.hpp"
#include "tests/support/fake_update_framework.hpp"

namespace quorvel::test {
namespace {

using Call = FakeUpdateFramework::Call;

// Passed in explicitly, so the fixture's tests depend neither on the environment nor on the
// build's settings.
const UpdateFeedLocation location{"https://storage.example.com", "quorvel-updates.example"};

class AutoUpdaterServiceTest : public ::testing::Test {
  protected:
    InMemoryPreferences preferences;
    FakeUpdateFramework framework;
    FakeLogRepository log;
    // Declared last because it is constructed from the three members above: they exist before it
    // and are destroyed after it.
    AutoUpdaterService service{preferences, framework, log, location};
};

TEST_F(AutoUpdaterServiceTest, TheFeedOfEachChannelHasItsObjectPathEncodedAsOneComponent) {
    // The object's path, server/win/stable/latest/appcast.xml, is a single component of the URL,
    // so its four slashes become %2F. The slashes before it separate the URL's own parts and stay.
    EXPECT_EQ(AutoUpdaterService::feedUrl(location, "stable"),
              "https://storage.example.com/v0/b/quorvel-updates.example/o/"
              "server%2Fwin%2Fstable%2Flatest%2Fappcast.xml?alt=media");
    EXPECT_EQ(AutoUpdaterService::feedUrl(location, "beta"),
              "https://storage.example.com/v0/b/quorvel-updates.example/o/"
              "server%2Fwin%2Fbeta%2Flatest%2Fappcast.xml?alt=media");
}

TEST(EncodeUriComponent, KeepsLettersDigitsAndTheUnreservedMarksAndEncodesEveryOtherByte) {
    struct Case {
        const char* text;
        const char* encoded;
    };
    // Encoding goes byte by byte and not by character: é is the two bytes C3 A9 in UTF-8 and gives
    // two escapes. A blank becomes %20 and not a plus, while a real plus becomes %2B.
    for (const Case& c :
         {Case{"AZaz09-_.!~*'()", "AZaz09-_.!~*'()"}, Case{"a/b", "a%2Fb"}, Case{"a b+c", "a%20b%2Bc"},
          Case{"?#&=%:@$,;", "%3F%23%26%3D%25%3A%40%24%2C%3B"}, Case{"é", "%C3%A9"}, Case{"", ""}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(encodeUriComponent(c.text), c.encoded);
        // The way back works for a text that contains % as well, since % itself is encoded, as
        // %25.
        EXPECT_EQ(decodeUriComponent(encodeUriComponent(c.text)), c.text);
    }
}

TEST_F(AutoUpdaterServiceTest, SetupPointsAtTheStableFeedSetsTheHourlyCheckAndChecksInTheBackground) {
    service.setup();
    // The list is compared in order: the feed has to be in place before the check that needs it.
    EXPECT_EQ(framework.calls(), (std::vector<Call>{{"feed", AutoUpdaterService::feedUrl(location, "stable")},
                                                    {"interval", "3600"},
                                                    {"check", "background"}}));
}

TEST_F(AutoUpdaterServiceTest, SetChannelAcceptsExactlyStableAndBeta) {
    struct Case {
        std::string channel;
        bool accepted;
    };
    // The match is exact. "Beta" and "beta " are refused, not corrected to the channel they
    // resemble.
    for (const Case& c : {Case{"stable", true}, Case{"beta", true}, Case{"Beta", false}, Case{"", false},
                          Case{"nightly", false}, Case{"beta ", false}}) {
        SCOPED_TRACE(c.channel);
        // Without this, the channel accepted in an earlier round would still be stored and the
        // check after a refusal would find it.
        preferences.remove(AutoUpdaterService::channelKey);
        if (c.accepted) {
            service.setChannel(c.channel);
            EXPECT_EQ(preferences.getString(AutoUpdaterService::channelKey), c.channel);
            EXPECT_EQ(service.getChannel(), c.channel);
        } else {
            // Caught by hand because the message is compared too; ADD_FAILURE() covers the path on
            // which nothing is thrown.
            try {
                service.setChannel(c.channel);
                ADD_FAILURE() << "accepted";
            } catch (const InvalidArgumentError& error) {
                EXPECT_EQ(error.message(), "Channel must be \"stable\" or \"beta\"");
            }
            EXPECT_FALSE(preferences.getString(AutoUpdaterService::channelKey).has_value());
        }
    }
    EXPECT_TRUE(framework.calls().empty());  // the feed follows only with updateFeedUrl()
}

TEST_F(AutoUpdaterServiceTest, ChoosingBetaThenUpdatingTheFeedPointsAtTheBetaFeedWithoutChecking) {
    service.setup();
    service.setChannel("beta");
    service.updateFeedUrl();
    EXPECT_EQ(framework.lastFeedUrl(), AutoUpdaterService::feedUrl(location, "beta"));
    // The one check is the one from setup(). Both kinds are added up, so an extra check in the
    // foreground would be noticed as well.
    EXPECT_EQ(framework.count({"check", "background"}) + framework.count({"check", "foreground"}), 1);
}

TEST_F(AutoUpdaterServiceTest, AnUnknownStoredChannelReadsAsStableAndIsLogged) {
    EXPECT_EQ(service.getChannel(), "stable");  // nothing stored
    // Having no channel stored is an ordinary state and is not worth a warning; an unknown value
    // is.
    EXPECT_TRUE(log.entries().empty());
    // Written straight into the preferences, since setChannel() would refuse it.
    preferences.setString(AutoUpdaterService::channelKey, "Beta");
    EXPECT_EQ(service.getChannel(), "stable");
    ASSERT_EQ(log.entries().size(), 1U);
    EXPECT_EQ(log.entries()[0].level, FakeLogRepository::Level::warning);
}

TEST_F(AutoUpdaterServiceTest, LogsWhatEveryCheckFound) {
    UpdateCheckOutcome available;
    available.result = UpdateCheckOutcome::Result::updateAvailable;
    available.runningVersion = "1.0.0+1";
    available.latestVersion = "1.2.0+5";
    // setup() has not been called, yet the outcome is logged: the service listens from its
    // construction on.
    framework.tell(available);

    UpdateCheckOutcome upToDate;
    // Set only here. The other two outcomes keep the default, which the word "Background" in the
    // first message shows to be true.
    upToDate.inBackground = false;
    upToDate.result = UpdateCheckOutcome::Result::upToDate;
    upToDate.runningVersion = "1.0.0+1";
    framework.tell(upToDate);

    UpdateCheckOutcome failed;
    failed.result = UpdateCheckOutcome::Result::failed;
    failed.error = std::make_exception_ptr(UpdateCheckError(UpdateCheckError::Kind::timedOut, "too slow"));
    framework.tell(failed);

    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].message,
              "[DEBUG] AutoUpdaterService: Background update check: version 1.2.0+5 is available (running "
              "1.0.0+1)");
    EXPECT_EQ(entries[1].message,
              "[DEBUG] AutoUpdaterService: Foreground update check: up to date (running 1.0.0+1)");
    EXPECT_EQ(entries[2].message, "[DEBUG] AutoUpdaterService: Error in checkForUpdates");
    // The error's text has a field of its own and is not part of the message.
    EXPECT_EQ(entries[2].errorText, "too slow");
}

TEST(UpdateFeedLocation, TheBuildsSettingsAreHttps) {
    // The built-in origin has to be https. Plain http is left to overrides, and there to loopback
    // addresses.
    EXPECT_TRUE(UpdateFeedLocation::builtIn().origin.starts_with("https://"));
    EXPECT_FALSE(UpdateFeedLocation::builtIn().bucket.empty());
}

TEST(UpdateFeedLocation, OverridesAcceptAnHttpOrHttpsOriginAndASimpleBucketOnly) {
    const UpdateFeedLocation builtIn = UpdateFeedLocation::builtIn();
    // A part that is not given falls back to the built-in value by itself, whether or not the
    // other one is given.
    EXPECT_EQ(UpdateFeedLocation::withOverrides(std::nullopt, std::nullopt), builtIn);
    EXPECT_EQ(UpdateFeedLocation::withOverrides("http://127.0.0.1:8080", "test_bucket-1.x"),
              (UpdateFeedLocation{"http://127.0.0.1:8080", "test_bucket-1.x"}));
    // The final slash is dropped. feedUrl() puts "/v0/b/" after the origin, so a slash kept here
    // would appear twice.
    EXPECT_EQ(UpdateFeedLocation::withOverrides("https://updates.example.com/", std::nullopt),
              (UpdateFeedLocation{"https://updates.example.com", builtIn.bucket}));

    // An origin is a lower-case scheme, a host and perhaps a numeric port, with no path, query or
    // user; each of these departs from that. Several would be refused as plain http to another
    // host anyway, and the next test tells the two reasons apart by their messages.
    for (const char* origin :
         {"ftp://updates.example.com", "127.0.0.1:8080", "http://", "http://host/path", "http://host:port",
          "http://user@host", "http://host:123456", "https://host?x", "HTTP://host", "http://host:"}) {
        SCOPED_TRACE(origin);
        EXPECT_THROW((void)UpdateFeedLocation::withOverrides(origin, std::nullopt), InvalidArgumentError);
    }
    // The bucket becomes one part of the feed's path. A slash, a blank, a percent or a question
    // mark would change how the address is read.
    for (const char* bucket : {"", "a/b", "a b", "a%2Fb", "bucket?x"}) {
        SCOPED_TRACE(bucket);
        EXPECT_THROW((void)UpdateFeedLocation::withOverrides(std::nullopt, bucket), InvalidArgumentError);
    }
}

// Over plain HTTP whoever is on the way can hand out a feed and its download links: only this computer.
TEST(UpdateFeedLocation, AnOverrideOverPlainHttpIsAcceptedOnlyForALoopbackAddress) {
    struct Case {
        const char* origin;
        // There are two ways to be refused: a well-formed origin that is plain http to another
        // computer, or a text that is no origin at all. Each has its own message.
        enum { accepted, notLoopback, malformed } outcome;
    };
    for (const Case& c : {
             Case{"http://127.0.0.1:8080", Case::accepted},
             Case{"http://127.1.2.3", Case::accepted},
             Case{"http://localhost:8080", Case::accepted},
             Case{"http://LocalHost", Case::accepted},
             Case{"http://[::1]:8080", Case::accepted},
             Case{"http://[0:0:0:0:0:0:0:1]", Case::accepted},
             Case{"http://[0::001]/", Case::accepted},
             Case{"http://[::0.0.0.1]", Case::accepted},  // ::1 with its last groups written as IPv4
             Case{"https://example.org", Case::accepted},
             Case{"https://10.0.0.1:8443", Case::accepted},
             Case{"https://[2001:db8::1]:8443", Case::accepted},
             Case{"http://example.org", Case::notLoopback},
             Case{"http://10.0.0.1:8080", Case::notLoopback},
             Case{"http://0.0.0.0", Case::notLoopback},
             Case{"http://128.0.0.1", Case::notLoopback},
             Case{"http://127.0.0", Case::notLoopback},
             Case{"http://127.0.0.1.0", Case::notLoopback},
             Case{"http://127.0.0.256", Case::notLoopback},
             Case{"http://127.0.0.01", Case::notLoopback},  // a leading zero: octal to some readers
             Case{"http://127.0.0.1.example.org", Case::notLoopback},
             Case{"http://localhost.example.org", Case::notLoopback},
             Case{"http://[::2]", Case::notLoopback},
             Case{"http://[1::]", Case::notLoopback},
             Case{"http://[::]", Case::notLoopback},
             Case{"http://[1:0:0:0:0:0:0:0:1]", Case::notLoopback},
             Case{"http://[::ffff:127.0.0.1]", Case::notLoopback},
             Case{"http://[::1", Case::malformed},
             Case{"http://[]", Case::malformed},
             Case{"http://[::1]x", Case::malformed},
             Case{"http://[::1]:", Case::malformed},
             Case{"https://[fe80::1%eth0]", Case::malformed},
         }) {
        SCOPED_TRACE(c.origin);
        if (c.outcome == Case::accepted) {
            std::string origin = c.origin;
            if (origin.ends_with('/')) {
                origin.pop_back();
            }
            EXPECT_EQ(UpdateFeedLocation::withOverrides(c.origin, std::nullopt).origin, origin);
            continue;
        }
        try {
            (void)UpdateFeedLocation::withOverrides(c.origin, std::nullopt);
            ADD_FAILURE() << "accepted";
        } catch (const InvalidArgumentError& error) {
            const std::string reason =
                c.outcome == Case::notLoopback
                    ? "QUORVEL_UPDATE_HOST may use plain http:// only for this computer"
                    : "QUORVEL_UPDATE_HOST must be http:// or https://";
            // Searched for rather than compared, since the message holds both the reason and the
            // refused value.
            EXPECT_TRUE(std::string(error.what()).find(reason) != std::string::npos) << error.what();
            EXPECT_TRUE(std::string(error.what()).find(c.origin) != std::string::npos) << error.what();
        }
    }
}

TEST(AutoUpdaterService, WithoutALocationReadsTheEnvironmentWhenSettingTheFeed) {
    InMemoryPreferences preferences;
    FakeUpdateFramework framework;
    FakeLogRepository log;
    // No location is given, so the environment is read at updateFeedUrl(). The variables set after
    // the construction therefore still count.
    AutoUpdaterService service(preferences, framework, log);
    ::setenv("QUORVEL_UPDATE_HOST", "http://127.0.0.1:8080", 1);
    ::setenv("QUORVEL_UPDATE_BUCKET", "local", 1);
    service.updateFeedUrl();
    EXPECT_EQ(framework.lastFeedUrl(),
              "http://127.0.0.1:8080/v0/b/local/o/server%2Fwin%2Fstable%2Flatest%2Fappcast.xml?alt=media");

    ::setenv("QUORVEL_UPDATE_HOST", "127.0.0.1:8080", 1);  // no scheme: the set-up fails with the reason
    // setup() sets the feed before anything else, so the exception leaves the call list as it was,
    // with the one entry from updateFeedUrl() above.
    EXPECT_THROW(service.setup(), InvalidArgumentError);
    EXPECT_EQ(framework.calls().size(), 1U);  // no interval, no check
    ::unsetenv("QUORVEL_UPDATE_HOST");
    ::unsetenv("QUORVEL_UPDATE_BUCKET");
}

TEST(UpdateFeedLocation, TheEnvironmentOverridesTheBuildsSettingsUnlessEmpty) {
    ::setenv("QUORVEL_UPDATE_HOST", "http://127.0.0.1:9", 1);
    ::setenv("QUORVEL_UPDATE_BUCKET", "", 1);
    // Read once while the variables are set and kept. They are removed before anything is
    // compared, so the second fromEnvironment() below finds neither and has to give the built-in
    // location again.
    const UpdateFeedLocation location = UpdateFeedLocation::fromEnvironment();
    ::unsetenv("QUORVEL_UPDATE_HOST");
    ::unsetenv("QUORVEL_UPDATE_BUCKET");
    // Each part is decided by itself: here the origin comes from the environment and the bucket
    // from the build.
    EXPECT_EQ(location, (UpdateFeedLocation{"http://127.0.0.1:9", UpdateFeedLocation::builtIn().bucket}));
    EXPECT_EQ(UpdateFeedLocation::fromEnvironment(), UpdateFeedLocation::builtIn());
}

}  // namespace
}  // namespace quorvel::test
