#include "src/core/services/auto_updater_service.hpp"

#include <algorithm>
#include <cstdlib>

#include "quorvel_update_feed.hpp"
#include "src/core/errors/invalid_argument_error.hpp"
#include "src/core/util/percent_decoding.hpp"

namespace quorvel {
namespace {

constexpr std::string_view logPrefix = "[DEBUG] AutoUpdaterService: ";

bool isChannel(std::string_view channel) {
    return channel == AutoUpdaterService::stableChannel || channel == AutoUpdaterService::betaChannel;
}

bool isHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// "http(s)://host[:port]", without a final "/"; none when the text is not of that form.
std::optional<std::string> validOrigin(std::string origin) {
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
    if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        authority = authority.substr(0, colon);
    }
    if (authority.empty() || !std::all_of(authority.begin(), authority.end(), isHostCharacter)) {
        return std::nullopt;
    }
    return origin;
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
    UpdateFeedLocation location = builtIn();
    if (origin) {
        const auto valid = validOrigin(*origin);
        if (!valid) {
            throw InvalidArgumentError(
                "QUORVEL_UPDATE_HOST must be http:// or https:// followed by a host and "
                "optionally a port, not \"" +
                *origin + "\"");
        }
        location.origin = *valid;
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
    _logging = _framework.subscribeToOutcomes(
        inlineExecutor(), [this](const UpdateCheckOutcome& outcome) { _logOutcome(outcome); });
}

void AutoUpdaterService::setup() {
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
            _log.logException(std::string(logPrefix) + "Error in checkForUpdates", outcome.error);
            break;
        case UpdateCheckOutcome::Result::none:
            break;
    }
}

}  // namespace quorvel
