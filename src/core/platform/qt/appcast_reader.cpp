/*
 * Walks the feed once with a pull parser and collects a version and a link from its items. The
 * outer loop checks the root element, then hands over at each item to readItem, which moves the
 * same reader on to that item's end tag. Parse errors stay recorded in the reader and become an
 * exception only after the loop, so a feed that breaks halfway yields no partial list.
 */
#include "src/core/platform/qt/appcast_reader.hpp"

#include <QXmlStreamReader>

#include "src/core/platform/iupdate_framework.hpp"

namespace quorvel {
namespace {

[[noreturn]] void throwInvalid(const std::string& why) {
    throw UpdateCheckError(UpdateCheckError::Kind::invalidFeed,
                           "The update feed is not a valid appcast: " + why);
}

// The value of the attribute of this local name, whatever its namespace ("version", "sparkle:version").
QString attribute(const QXmlStreamAttributes& attributes, QStringView localName) {
    for (const QXmlStreamAttribute& attribute : attributes) {
        if (attribute.name() == localName) {
            return attribute.value().toString();
        }
    }
    return {};
}

// How well an enclosure suits the system asked for: not at all, as a download for any system (no "os"), or
// as this system's own.
enum class Fit { none, anySystem, thisSystem };

// Asked for "windows", an enclosure with os "windows" gives thisSystem, one without os gives
// anySystem, and "linux-deb" gives none. The comparison is case-sensitive.
Fit fitOf(const QXmlStreamAttributes& attributes, QStringView system) {
    const QString os = attribute(attributes, u"os").trimmed();
    if (system.isEmpty() || os.isEmpty()) {
        return Fit::anySystem;  // without a system asked for: the first enclosure, whatever its system
    }
    return os == system ? Fit::thisSystem : Fit::none;
}

// Reads the current <item> to its end.
AppcastRelease readItem(QXmlStreamReader& reader, QStringView system) {
    QString url;
    QString enclosureVersion;
    QString elementVersion;
    Fit fit = Fit::none;
    // Counts the open elements below the item. Only its direct children, at depth 1, are looked
    // at, so an enclosure nested in another element is passed over.
    int depth = 0;
    while (reader.readNext() != QXmlStreamReader::Invalid) {
        if (reader.isStartElement()) {
            ++depth;
            if (depth == 1 && reader.name() == u"enclosure") {
                const Fit enclosureFit = fitOf(reader.attributes(), system);
                // Strictly better, so the first of equally suitable enclosures stays. Link and
                // version are replaced together and never mix two enclosures.
                if (enclosureFit > fit) {
                    fit = enclosureFit;
                    url = attribute(reader.attributes(), u"url").trimmed();
                    enclosureVersion = attribute(reader.attributes(), u"version").trimmed();
                }
            } else if (depth == 1 && reader.name() == u"version") {
                elementVersion = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                // readElementText has already consumed the end tag, so the loop will not see it
                // and the count is taken back here.
                --depth;
            }
        } else if (reader.isEndElement()) {
            if (depth == 0) {
                break;  // </item>
            }
            --depth;
        }
    }
    const QString& version = enclosureVersion.isEmpty() ? elementVersion : enclosureVersion;
    return {version.toStdString(), url.toStdString()};
}

}  // namespace

std::vector<AppcastRelease> readAppcastReleases(const QByteArray& feed, std::string_view system) {
    const QString systemName = QString::fromUtf8(system.data(), static_cast<qsizetype>(system.size()));
    QXmlStreamReader reader(feed);
    std::vector<AppcastRelease> releases;
    bool isRss = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) {
            continue;
        }
        if (!isRss) {
            if (reader.name() != u"rss") {
                throwInvalid("its root element is <" + reader.name().toString().toStdString() +
                             ">, not <rss>");
            }
            isRss = true;
        } else if (reader.name() == u"item") {
            AppcastRelease release = readItem(reader, systemName);
            // An item cut short by a parse error may pass this test, but the throw after the loop
            // discards the whole list.
            if (!release.version.empty() && !release.downloadUrl.empty()) {
                releases.push_back(std::move(release));
            }
        }
    }
    if (reader.hasError()) {
        throwInvalid(reader.errorString().toStdString() + " (line " + std::to_string(reader.lineNumber()) +
                     ")");
    }
    return releases;
}

}  // namespace quorvel
