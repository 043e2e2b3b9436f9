/*
 * Feeds appcast XML to readAppcastReleases and compares the releases it returns, or the kind of
 * the UpdateCheckError it throws. An item becomes a release when it has both a version and a
 * download address; an item lacking either is left out without failing the feed. A feed that lists
 * nothing is a valid answer, while text that is not an RSS document is an error.
 */
#include "src/core/platform/qt/appcast_reader.hpp"

#include <gtest/gtest.h>

#include "src/core/platform/iupdate_framework.hpp"

namespace quorvel::test {
namespace {

// Gives the kind of the error that reading this feed throws. If the feed is read after all, the
// failure is recorded here and the value returned is one that the caller does not expect.
UpdateCheckError::Kind failureKind(const QByteArray& feed) {
    try {
        (void)readAppcastReleases(feed);
    } catch (const UpdateCheckError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "read as a feed: " << feed.toStdString();
    return UpdateCheckError::Kind::unreachable;
}

TEST(AppcastReader, ReadsTheReleasesInTheFeedsOrder) {
    const QByteArray feed = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Quorvel Serveur</title>
    <item>
      <title>Version 1.2.0</title>
      <enclosure url="https://downloads.example.com/quorvel-1.2.0.exe" sparkle:version="1.2.0+5"
                 sparkle:os="windows" length="1234" type="application/octet-stream"/>
    </item>
    <item>
      <title>Version 1.1.0, its version as an element</title>
      <sparkle:version> 1.1.0+4 </sparkle:version>
      <enclosure url=" https://downloads.example.com/quorvel-1.1.0.exe "/>
    </item>
    <item><title>No enclosure</title><sparkle:version>1.0.9</sparkle:version></item>
    <item><enclosure url="https://downloads.example.com/no-version.exe"/></item>
    <item><enclosure sparkle:version="1.0.8"/></item>
    <item><enclosure version="1.3.0" url="https://downloads.example.com/plain.exe"/></item>
  </channel>
</rss>)";
    // The version comes from the namespaced attribute, from an element of the item or from a plain
    // attribute, and blanks around it and the address are dropped. The three incomplete items are
    // missing. 1.3.0 stays last, so the order is that of the feed and not that of the versions.
    EXPECT_EQ(readAppcastReleases(feed),
              (std::vector<AppcastRelease>{{"1.2.0+5", "https://downloads.example.com/quorvel-1.2.0.exe"},
                                           {"1.1.0+4", "https://downloads.example.com/quorvel-1.1.0.exe"},
                                           {"1.3.0", "https://downloads.example.com/plain.exe"}}));
}

TEST(AppcastReader, TakesTheDownloadOfTheSystemAskedFor) {
    const QByteArray feed = R"(<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <item>
      <enclosure url="https://downloads.example.com/quorvel-1.2.0.exe" sparkle:version="1.2.0" sparkle:os="windows"/>
      <enclosure url="https://downloads.example.com/quorvel-serveur_1.2.0_amd64.deb" sparkle:version="1.2.0"
                 sparkle:os="linux-deb"/>
    </item>
    <item>
      <enclosure url="https://downloads.example.com/any-1.1.0.zip" sparkle:version="1.1.0"/>
      <enclosure url="https://downloads.example.com/quorvel-1.1.0.exe" sparkle:version="1.1.0" sparkle:os="windows"/>
    </item>
    <item>
      <enclosure url="https://downloads.example.com/quorvel-1.0.5.exe" sparkle:version="1.0.5" sparkle:os="windows"/>
    </item>
  </channel>
</rss>)";
    struct Case {
        const char* system;
        std::vector<AppcastRelease> releases;
    };
    // A download marked for the system wins over an unmarked one, even when the unmarked one comes
    // first: windows gets the 1.1.0 exe, not the zip. The unmarked one serves a system without its
    // own, so linux-deb gets the zip. Version 1.0.5 has a windows download alone and is left out
    // for linux-deb. With no system named, the first download of each item is taken.
    const Case cases[] = {
        {"linux-deb",
         {{"1.2.0", "https://downloads.example.com/quorvel-serveur_1.2.0_amd64.deb"},
          {"1.1.0", "https://downloads.example.com/any-1.1.0.zip"}}},
        {"windows",
         {{"1.2.0", "https://downloads.example.com/quorvel-1.2.0.exe"},
          {"1.1.0", "https://downloads.example.com/quorvel-1.1.0.exe"},
          {"1.0.5", "https://downloads.example.com/quorvel-1.0.5.exe"}}},
        {"",
         {{"1.2.0", "https://downloads.example.com/quorvel-1.2.0.exe"},
          {"1.1.0", "https://downloads.example.com/any-1.1.0.zip"},
          {"1.0.5", "https://downloads.example.com/quorvel-1.0.5.exe"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        EXPECT_EQ(readAppcastReleases(feed, c.system), c.releases);
    }
}

TEST(AppcastReader, AFeedWithoutItemsListsNoRelease) {
    EXPECT_TRUE(
        readAppcastReleases(R"(<rss version="2.0"><channel><title>Beta</title></channel></rss>)").empty());
}

TEST(AppcastReader, RefusesWhatIsNotAWellFormedRssDocument) {
    // The HTML page is well-formed XML and is refused for its root element, as when a server
    // answers with an error page. The others fail as XML: nothing to read, tags left open or
    // mismatched, plain text, binary data.
    for (const char* feed : {"", "   ", "<rss><channel><item>", "<rss></channel></rss>",
                             "<html><body>Not found</body></html>", "not xml at all", "\x89PNG\r\n"}) {
        SCOPED_TRACE(feed);
        EXPECT_EQ(failureKind(feed), UpdateCheckError::Kind::invalidFeed);
    }
}

}  // namespace
}  // namespace quorvel::test
