#pragma once

#include <QByteArray>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// One release listed by an appcast feed: its version, and where it is downloaded.
struct AppcastRelease {
    std::string version;
    std::string downloadUrl;

    bool operator==(const AppcastRelease&) const = default;
};

// The releases of an appcast feed, in the feed's order: an RSS 2.0 document whose items each carry an
// `enclosure` with the download link (`url`) and the version (a `version` attribute of any namespace, as
// in sparkle:version, else a `version` element of the item). Items without a link or a version are left
// out. Throws UpdateCheckError (invalidFeed) when the document is not well-formed XML or not RSS.
//
// An item may carry one enclosure per system, told by an `os` attribute of any namespace ("windows",
// "linux-deb"). For a system, an item's download is the enclosure of that system, else its first enclosure
// without `os`; an item with neither is left out. Without a system, an item's download is its first
// enclosure, whatever its system.
[[nodiscard]] std::vector<AppcastRelease> readAppcastReleases(const QByteArray& feed,
                                                              std::string_view system = {});

}  // namespace quorvel
