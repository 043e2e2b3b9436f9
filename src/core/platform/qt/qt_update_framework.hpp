#pragma once

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "src/core/async/observable.hpp"
#include "src/core/platform/iupdate_framework.hpp"
#include "src/core/platform/release_version.hpp"

class QNetworkAccessManager;
class QNetworkReply;

namespace quorvel {

// What a check allows the feed: its time to arrive, its size, its redirects.
struct UpdateCheckLimits {
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    qint64 maximumFeedSize{1024 * 1024};
    int maximumRedirects{5};
};

// The update framework over Qt Network. A check downloads the feed (HTTP or HTTPS, redirects followed up to
// a limit and never from HTTPS to HTTP, within a time limit, at most 1 MiB), picks its newest release by
// version order and compares it with the running version: a newer one is an available update. Its download
// link must be HTTPS (HTTP only when the feed itself came over HTTP, as from a local test server).
//
// Lives on the thread that builds it (the GUI thread), whose event loop runs the checks and the scheduled
// check timer; its operations may be called from any thread. Outcomes are told on that thread.
class QtUpdateFramework final : public QObject, public IUpdateFramework {
  public:
    // runningVersion: the application's version ("1.0.0+1"); std::invalid_argument when it cannot be read.
    // downloadSystem: the kind of download the running application updates from, when the feed offers one
    // per system ("windows", "linux-deb"; see readAppcastReleases); empty: each release's first download.
    explicit QtUpdateFramework(const std::string& runningVersion, std::string downloadSystem = {},
                               UpdateCheckLimits limits = {});
    ~QtUpdateFramework() override;

    void setFeedUrl(const std::string& feedUrl) override;
    void setScheduledCheckInterval(std::chrono::seconds interval) override;
    void checkForUpdates(bool inBackground) override;
    void openDownloadPage(const std::string& downloadUrl) override;
    [[nodiscard]] Subscription subscribeToOutcomes(Executor executor, Listener listener) override;

    // Whether a release's download link may be offered from this feed: an HTTPS link with a host, or an
    // HTTP one when the feed itself came over HTTP.
    [[nodiscard]] static bool acceptsDownloadLink(const QUrl& feedUrl, const QUrl& link);

  private:
    struct Check;

    void _onOwnThread(std::function<void()> task);
    void _startCheck(bool inBackground);
    void _finishCheck(const std::shared_ptr<Check>& check, QNetworkReply& reply);
    [[nodiscard]] UpdateCheckOutcome _compareWithFeed(const Check& check, const QByteArray& feed) const;
    void _tell(UpdateCheckOutcome outcome);

    const std::string _runningVersionText;
    const ReleaseVersion _runningVersion;
    const std::string _downloadSystem;
    const UpdateCheckLimits _limits;

    mutable std::mutex _mutex;
    std::string _feedUrl;  // under _mutex

    // On the own thread only.
    QTimer _scheduledChecks;
    std::uint64_t _checkCount{0};
    bool _foregroundCheckRunning{false};
    Observable<UpdateCheckOutcome> _outcomes{UpdateCheckOutcome{}};

    // Last, so it goes first: its replies end while everything they report to is still there.
    std::unique_ptr<QNetworkAccessManager> _network;
};

}  // namespace quorvel
