/*
 * Builds the address of the update feed, hands it to the update framework, starts checks and logs
 * how they end. The address joins a location to the channel read from the preferences. The
 * location is the one given to the constructor or, without one, the build's values with the
 * environment's overrides. Overrides are validated before an address is built, so a mistaken one
 * throws and the framework is given no new feed. Storing another channel changes the preferences
 * only, and the framework learns of it at the next updateFeedUrl().
 */
#include "src/core/services/auto_updater_service.hpp"

#include <algorithm>
#include <cstdlib>

#include "quorvel_update_feed.hpp"
#include "src/core/errors/invalid_argument_error.hpp"
#include "src/core/util/ip_address.hpp"
#include "src/core/util/percent_decoding.hpp"
#include "src/core/util/text.hpp"

namespace quorvel {
namespace {

constexpr std::string_view logPrefix = "[DEBUG] AutoUpdaterService: ";

// Exact and case-sensitive: "Beta" is not a channel. Reading and writing the preference share this
// test, so setChannel() cannot store a value that getChannel() would reject.
bool isChannel(std::string_view channel) {
    return channel == AutoUpdaterService::stableChannel || channel == AutoUpdaterService::betaChannel;
}

// Plain ASCII ranges, independent of the locale. Leaving out "/", "@", "?" and "#" keeps paths,
// user names and queries out of an origin. Bucket names build on the same set.
bool isHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// The empty test is needed because std::all_of is true for an empty range; without it "localhost:"
// would pass as having a port.
bool isDecimal(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 127.x.x.x.
bool isIpv4Loopback(std::string_view host) {
    // Parsed as an address, not compared by prefix: a name such as "127.example.com" may belong to
    // another computer.
    const auto address = parseIpv4Address(host);
    return address && (*address)[0] == 127;
}

// The address ::1 in any of its spellings ("::1", "0:0:0:0:0:0:0:1", "0::001"...), without its brackets.
bool isIpv6Loopback(std::string_view address) {
    return parseIpv6Address(address) == Ipv6Address{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
}

// Whether the host names this computer only: "localhost", 127.x.x.x or [::1].
bool isLoopbackHost(std::string_view host) {
    // Expects the closing bracket to be there, as parseOrigin ensures: "[::1]" has 5 characters,
    // and the 3 after the first are taken.
    if (host.starts_with('[')) {
        return isIpv6Loopback(host.substr(1, host.size() - 2));
    }
    return toLowerAscii(host) == "localhost" || isIpv4Loopback(host);
}

struct Origin {
    std::string text;  // "http(s)://host[:port]", without a final "/"
    // Read together with loopback: withOverrides() refuses an origin that is plain HTTP and not
    // loopback.
    bool plainHttp;
    bool loopback;
};

// The origin, when the text is "http://" or "https://" followed by a host (a name, an IPv4 address or an
// IPv6 address in brackets) and optionally ":" and a port.
std::optional<Origin> parseOrigin(std::string origin) {
    if (origin.ends_with('/')) {
        origin.pop_back();
    }
    const std::size_t schemeEnd = origin.find("://");
    if (schemeEnd == std::string::npos) {
        return std::nullopt;
    }
    const std::string_view scheme(origin.data(), schemeEnd);
    if (scheme != "http" && scheme != "https") {
        return std::nullopt;
    }
    std::string_view authority = std::string_view(origin).substr(schemeEnd + 3);
    std::string_view host;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        // No closing bracket, or nothing between the two ("[]").
        if (close == std::string_view::npos || close == 1) {
            return std::nullopt;
        }
        host = authority.substr(0, close + 1);
        const std::string_view address = host.substr(1, host.size() - 2);
        if (!std::all_of(address.begin(), address.end(),
                         [](char c) { return c == ':' || c == '.' || isHexDigit(c); })) {
            return std::nullopt;
        }
        authority = authority.substr(close + 1);
    } else {
        // The host ends at the first ":" or, without one, at the end of the text. Anything that
        // follows the name, such as "/path", therefore counts as part of it and is refused by the
        // character check.
        host = authority.substr(0, authority.find(':'));
        if (host.empty() || !std::all_of(host.begin(), host.end(), isHostCharacter)) {
            return std::nullopt;
        }
        authority = authority.substr(host.size());
    }
    // What remains after the host must be ":" and one to five digits; "[::1]8080" is refused for
    // lack of the colon.
    if (!authority.empty()) {
        const std::string_view port = authority.substr(1);
        if (authority[0] != ':' || port.size() > 5 || !isDecimal(port)) {
            return std::nullopt;
        }
    }
    // The origin is copied, not moved: host is a view into it and is still read by
    // isLoopbackHost().
    return Origin{origin, scheme == "http", isLoopbackHost(host)};
}

bool isValidBucket(std::string_view bucket) {
    return !bucket.empty() &&
           std::all_of(bucket.begin(), bucket.end(), [](char c) { return isHostCharacter(c) || c == '_'; });
}

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    // Copied at once, since the text getenv() points to may change with the environment.
    return std::string(value);
}

}  // namespace

UpdateFeedLocation UpdateFeedLocation::builtIn() {
    return {QUORVEL_UPDATE_HOST, QUORVEL_UPDATE_BUCKET};
}

UpdateFeedLocation UpdateFeedLocation::fromEnvironment() {
    return withOverrides(environmentValue("QUORVEL_UPDATE_HOST"), environmentValue("QUORVEL_UPDATE_BUCKET"));
}

UpdateFeedLocation UpdateFeedLocation::withOverrides(std::optional<std::string> origin,
                                                     std::optional<std::string> bucket) {
    // Each override replaces its own half, so an origin given alone is used with the build's
    // bucket. Only overrides are checked here.
    UpdateFeedLocation location = builtIn();
    if (origin) {
        const auto valid = parseOrigin(*origin);
        if (!valid) {
            throw InvalidArgumentError(
                "QUORVEL_UPDATE_HOST must be http:// or https:// followed by a host and "
                "optionally a port, not \"" +
                *origin + "\"");
        }
        // Over plain HTTP anybody on the way could hand out a feed, and with it a download link.
        if (valid->plainHttp && !valid->loopback) {
            throw InvalidArgumentError(
                "QUORVEL_UPDATE_HOST may use plain http:// only for this computer (localhost, 127.x.x.x or "
                "[::1]); another host needs https://, not \"" +
                *origin + "\"");
        }
        location.origin = valid->text;
    }
    if (bucket) {
        if (!isValidBucket(*bucket)) {
            throw InvalidArgumentError(
                "QUORVEL_UPDATE_BUCKET must be made of letters, digits, \".\", \"_\" and \"-\", not \"" +
                *bucket + "\"");
        }
        location.bucket = *bucket;
    }
    return location;
}

AutoUpdaterService::AutoUpdaterService(IPreferences& preferences, IUpdateFramework& framework,
                                       ILogRepository& log, std::optional<UpdateFeedLocation> location)
    : _preferences(preferences), _framework(framework), _log(log), _location(std::move(location)) {
    // The listener captures this, so the subscription is kept as a member and the service cannot
    // be copied.
    _logging = _framework.subscribeToOutcomes(
        inlineExecutor(), [this](const UpdateCheckOutcome& outcome) { _logOutcome(outcome); });
}

void AutoUpdaterService::setup() {
    // The feed comes first, as the check below needs it. If this throws, no interval is set and no
    // check starts.
    updateFeedUrl();
    _framework.setScheduledCheckInterval(checkInterval);
    _framework.checkForUpdates(true);
}

std::string AutoUpdaterService::getChannel() const {
    const auto stored = _preferences.getString(channelKey);
    if (!stored) {
        return stableChannel;
    }
    if (!isChannel(*stored)) {
        _log.logWarning(std::string(logPrefix) + "Unknown update channel \"" + *stored +
                        "\" in the preferences; the stable channel is used");
        // The unknown value is left in the preferences, so the warning comes back at each call
        // until setChannel() stores a valid one.
        return stableChannel;
    }
    return *stored;
}

void AutoUpdaterService::setChannel(const std::string& channel) {
    if (!isChannel(channel)) {
        throw InvalidArgumentError("Channel must be \"stable\" or \"beta\"");
    }
    _preferences.setString(channelKey, channel);
}

void AutoUpdaterService::updateFeedUrl() {
    // Channel and environment are read afresh at each call; a location given to the constructor
    // takes the environment's place entirely.
    const std::string url =
        feedUrl(_location ? *_location : UpdateFeedLocation::fromEnvironment(), getChannel());
    _framework.setFeedUrl(url);
    _log.logInfo(std::string(logPrefix) + "Update feed: " + url);
}

void AutoUpdaterService::checkForUpdates() {
    _framework.checkForUpdates(false);
}

void AutoUpdaterService::openDownloadPage(const std::string& downloadUrl) {
    _framework.openDownloadPage(downloadUrl);
}

Subscription AutoUpdaterService::subscribeToCheckOutcomes(Executor executor,
                                                          IUpdateFramework::Listener listener) {
    return _framework.subscribeToOutcomes(std::move(executor), std::move(listener));
}

std::string AutoUpdaterService::feedUrl(const UpdateFeedLocation& location, std::string_view channel) {
    // Encoding turns the slashes into "%2F", so for "beta" the object becomes the single path
    // segment "server%2Fwin%2Fbeta%2Flatest%2Fappcast.xml".
    const std::string objectPath = "server/win/" + std::string(channel) + "/latest/appcast.xml";
    return location.origin + "/v0/b/" + location.bucket + "/o/" + encodeUriComponent(objectPath) +
           "?alt=media";
}

void AutoUpdaterService::_logOutcome(const UpdateCheckOutcome& outcome) {
    const std::string kind = outcome.inBackground ? "Background" : "Foreground";
    switch (outcome.result) {
        case UpdateCheckOutcome::Result::updateAvailable:
            _log.logInfo(std::string(logPrefix) + kind + " update check: version " + outcome.latestVersion +
                         " is available (running " + outcome.runningVersion + ")");
            break;
        case UpdateCheckOutcome::Result::upToDate:
            _log.logInfo(std::string(logPrefix) + kind + " update check: up to date (running " +
                         outcome.runningVersion + ")");
            break;
        case UpdateCheckOutcome::Result::failed:
            // Unlike the two cases above, this entry does not tell a background check from a
            // foreground one.
            _log.logException(std::string(logPrefix) + "Error in checkForUpdates", outcome.error);
            break;
        case UpdateCheckOutcome::Result::none:
            break;
    }
}

}  // namespace quorvel
