#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include "src/core/async/executor.hpp"
#include "src/core/async/subscription.hpp"

namespace quorvel {

// Why an update check could not tell whether an update exists. The text form (what()) is English, for the
// log; the window words each kind in French.
class UpdateCheckError : public std::runtime_error {
  public:
    enum class Kind {
        unreachable,  // no answer: no network, refused, an HTTP error status, too many redirects
        timedOut,     // the feed did not arrive in time
        tooLarge,     // the feed is larger than a feed can be
        invalidFeed,  // not an appcast feed, or no release in it that can be read
    };

    UpdateCheckError(Kind kind, const std::string& message) : std::runtime_error(message), _kind(kind) {}

    [[nodiscard]] Kind kind() const noexcept { return _kind; }

  private:
    Kind _kind;
};

// What one update check found. Each check has its own number, so two checks with the same finding are two
// outcomes.
struct UpdateCheckOutcome {
    enum class Result { none, updateAvailable, upToDate, failed };

    std::uint64_t checkNumber{0};
    // A background check (at launch, scheduled) is only logged; a foreground one is told to the user.
    bool inBackground{true};
    Result result{Result::none};
    std::string runningVersion;
    // The newest release of the feed (with updateAvailable, and with upToDate when the feed lists one).
    std::string latestVersion;
    // Where the newest release is downloaded (with updateAvailable).
    std::string downloadUrl;
    // An UpdateCheckError (with failed).
    std::exception_ptr error;

    bool operator==(const UpdateCheckOutcome&) const = default;
};

// The update framework: reads the appcast feed (an RSS feed of the releases) at the address it is given,
// at a fixed period and on demand, and tells whether a newer release than the running one exists. Every
// operation returns at once and may be called from any thread; checks run asynchronously.
class IUpdateFramework {
  public:
    using Listener = std::function<void(const UpdateCheckOutcome&)>;

    virtual ~IUpdateFramework() = default;

    // The feed read by the following checks (a check under way keeps its feed).
    virtual void setFeedUrl(const std::string& feedUrl) = 0;
    // Checks in the background every interval from now on.
    virtual void setScheduledCheckInterval(std::chrono::seconds interval) = 0;
    // Starts a check. A foreground check asked while another foreground check is under way joins it (one
    // outcome is told).
    virtual void checkForUpdates(bool inBackground) = 0;
    // Opens the page where a release is downloaded (the download link of the feed) in the browser.
    virtual void openDownloadPage(const std::string& downloadUrl) = 0;
    // Tells the listener, on the executor, the outcome of every check that ends from now on.
    [[nodiscard]] virtual Subscription subscribeToOutcomes(Executor executor, Listener listener) = 0;
};

}  // namespace quorvel
