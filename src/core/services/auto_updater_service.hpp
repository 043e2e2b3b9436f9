#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "src/core/log/ilog_repository.hpp"
#include "src/core/platform/ipreferences.hpp"
#include "src/core/platform/iupdate_framework.hpp"

namespace quorvel {

// Where the update feeds are published: an object storage's download endpoint. Settings of the deployment:
// the build's own (CMake cache options QUORVEL_UPDATE_HOST and QUORVEL_UPDATE_BUCKET, always HTTPS), which
// the environment variables of the same names override at run time (tests point them at a local server).
struct UpdateFeedLocation {
    // Scheme, host and optionally port, without a final "/": "https://storage.example.com",
    // "http://127.0.0.1:8080".
    std::string origin;
    std::string bucket;

    // The build's settings.
    [[nodiscard]] static UpdateFeedLocation builtIn();
    // The build's settings with the environment's overrides (an empty variable overrides nothing).
    [[nodiscard]] static UpdateFeedLocation fromEnvironment();
    // The build's settings with these overrides. An origin that is not "http://" or "https://" followed by
    // a host and optionally ":" and a port (nothing else; one final "/" is dropped), or a bucket that is
    // empty or holds other than letters, digits, ".", "_" and "-", is refused with InvalidArgumentError.
    [[nodiscard]] static UpdateFeedLocation withOverrides(std::optional<std::string> origin,
                                                          std::optional<std::string> bucket);

    bool operator==(const UpdateFeedLocation&) const = default;
};

// The application's updates: points the update framework at the feed of the update channel the user chose
// ("stable" or "beta", kept in the preferences), checks in the background at every launch and every hour,
// and logs what every check found.
class AutoUpdaterService {
  public:
    static constexpr const char* channelKey = "update_channel";
    static constexpr const char* stableChannel = "stable";
    static constexpr const char* betaChannel = "beta";
    static constexpr std::chrono::seconds checkInterval{3600};

    // Logs the outcome of every check of the framework while it exists. Without a location, the feeds are
    // where the build's settings and the environment say, read when the feed is set (so a mistaken
    // override fails the update set-up, with its reason).
    AutoUpdaterService(IPreferences& preferences, IUpdateFramework& framework, ILogRepository& log,
                       std::optional<UpdateFeedLocation> location = std::nullopt);

    AutoUpdaterService(const AutoUpdaterService&) = delete;
    AutoUpdaterService& operator=(const AutoUpdaterService&) = delete;

    // At launch: points the framework at the channel's feed, sets the hourly check, starts a background
    // check. Failures are thrown.
    void setup();

    // The stored channel; "stable" when none is stored, or when what is stored is not a channel (logged).
    [[nodiscard]] std::string getChannel() const;

    // Stores the channel, which must be exactly "stable" or "beta" (else InvalidArgumentError, nothing
    // stored). The framework keeps its feed until updateFeedUrl().
    void setChannel(const std::string& channel);

    // Points the framework at the feed of the stored channel (InvalidArgumentError for a mistaken override
    // in the environment).
    void updateFeedUrl();

    // A check that the user asked for: its outcome is told in the window.
    void checkForUpdates();

    // Opens the download page of a release found by a check.
    void openDownloadPage(const std::string& downloadUrl);

    // The outcomes of the checks that end from now on (the window tells the foreground ones).
    [[nodiscard]] Subscription subscribeToCheckOutcomes(Executor executor,
                                                        IUpdateFramework::Listener listener);

    // The feed of a channel: origin + "/v0/b/" + bucket + "/o/" + the object path
    // "server/win/<channel>/latest/appcast.xml" encoded as one URI component + "?alt=media".
    [[nodiscard]] static std::string feedUrl(const UpdateFeedLocation& location, std::string_view channel);

  private:
    void _logOutcome(const UpdateCheckOutcome& outcome);

    IPreferences& _preferences;
    IUpdateFramework& _framework;
    ILogRepository& _log;
    const std::optional<UpdateFeedLocation> _location;
    Subscription _logging;
};

}  // namespace quorvel
