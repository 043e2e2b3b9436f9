/*
 * Downloads the update feed, picks its newest usable release and publishes how it compares with
 * the running version. Public calls hop to the object's own thread where they touch the timer or
 * start a check, so only the feed address needs the mutex. A check goes from _startCheck through
 * the network reply to _finishCheck and _compareWithFeed, and ends in _tell, as does one that
 * fails early. The reply's handlers share one Check object, which records why a download was
 * aborted.
 */
#include "src/core/platform/qt/qt_update_framework.hpp"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUrl>
#include <stdexcept>

#include "src/core/platform/qt/appcast_reader.hpp"

namespace quorvel {
namespace {

// Called from the constructor's initializer list, so an unreadable version throws before the
// object exists.
ReleaseVersion parseRunningVersion(const std::string& text) {
    auto version = ReleaseVersion::parse(text);
    if (!version) {
        throw std::invalid_argument("The running version \"" + text + "\" is not a release version");
    }
    return *version;
}

bool isWebUrl(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

}  // namespace

// One check under way.
struct QtUpdateFramework::Check {
    std::uint64_t number{0};
    bool inBackground{true};
    QUrl feedUrl;
    // Set just before the reply is aborted, since the reply's own error would only say that it was
    // cancelled.
    bool timedOut{false};
    bool tooLarge{false};
};

// The scheduled timer is only connected here; it stays idle until setScheduledCheckInterval starts
// it, and its checks count as background ones.
QtUpdateFramework::QtUpdateFramework(const std::string& runningVersion, std::string downloadSystem,
                                     UpdateCheckLimits limits)
    : _runningVersionText(runningVersion)
    , _runningVersion(parseRunningVersion(runningVersion))
    , _downloadSystem(std::move(downloadSystem))
    , _limits(limits)
    , _network(std::make_unique<QNetworkAccessManager>()) {
    QObject::connect(&_scheduledChecks, &QTimer::timeout, this, [this] { _startCheck(true); });
}

// Defined here because destroying the unique_ptr needs the complete QNetworkAccessManager, which
// the header only declares.
QtUpdateFramework::~QtUpdateFramework() = default;

// Takes effect with the next check; one under way keeps the address it copied at its start.
void QtUpdateFramework::setFeedUrl(const std::string& feedUrl) {
    std::lock_guard lock(_mutex);
    _feedUrl = feedUrl;
}

void QtUpdateFramework::setScheduledCheckInterval(std::chrono::seconds interval) {
    _onOwnThread([this, interval] {
        // Starting a running timer restarts it, so the next scheduled check comes one full
        // interval after this call.
        _scheduledChecks.start(std::chrono::duration_cast<std::chrono::milliseconds>(interval));
    });
}

void QtUpdateFramework::checkForUpdates(bool inBackground) {
    _onOwnThread([this, inBackground] { _startCheck(inBackground); });
}

void QtUpdateFramework::openDownloadPage(const std::string& downloadUrl) {
    const QUrl url(QString::fromStdString(downloadUrl));
    // Checked before the hop to the own thread, so that the exception reaches the caller.
    if (!isWebUrl(url)) {
        throw std::invalid_argument("Not a download page: \"" + downloadUrl + "\"");
    }
    _onOwnThread([url] { QDesktopServices::openUrl(url); });
}

Subscription QtUpdateFramework::subscribeToOutcomes(Executor executor, Listener listener) {
    return _outcomes.subscribe(std::move(executor), std::move(listener),
                               Observable<UpdateCheckOutcome>::Start::changesOnly);
}

// The link may not be weaker than the feed: an http link passes for an http feed and is refused
// for an https one, while an https link passes for both.
bool QtUpdateFramework::acceptsDownloadLink(const QUrl& feedUrl, const QUrl& link) {
    return isWebUrl(link) &&
           (link.scheme() == QLatin1String("https") || feedUrl.scheme() == QLatin1String("http"));
}

// On the own thread the task runs at once, before this returns; from another thread it is queued
// and runs later in the event loop. Queued tasks are bound to this object, so Qt drops them if it
// is destroyed first.
void QtUpdateFramework::_onOwnThread(std::function<void()> task) {
    if (QThread::currentThread() == thread()) {
        task();
    } else {
        QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
    }
}

void QtUpdateFramework::_startCheck(bool inBackground) {
    // Only foreground checks are held to one at a time. Background checks neither join nor block
    // one, so several checks can overlap and are told apart by their numbers.
    if (!inBackground) {
        if (_foregroundCheckRunning) {
            return;  // joins the one under way
        }
        _foregroundCheckRunning = true;
    }
    auto check = std::make_shared<Check>();
    check->number = ++_checkCount;
    check->inBackground = inBackground;
    {
        std::lock_guard lock(_mutex);
        // Strict parsing turns a malformed address into an invalid URL instead of repairing it,
        // and the test below then reports it.
        check->feedUrl = QUrl(QString::fromStdString(_feedUrl), QUrl::StrictMode);
    }
    if (!isWebUrl(check->feedUrl)) {
        UpdateCheckOutcome outcome;
        outcome.checkNumber = check->number;
        outcome.inBackground = inBackground;
        outcome.result = UpdateCheckOutcome::Result::failed;
        outcome.error = std::make_exception_ptr(UpdateCheckError(UpdateCheckError::Kind::unreachable,
                                                                 "The update feed address \"" +
                                                                     check->feedUrl.toString().toStdString() +
                                                                     "\" is not an HTTP(S) URL"));
        // Even without a request the outcome goes through _tell, which clears the foreground flag;
        // returning without it would block later foreground checks.
        _tell(std::move(outcome));
        return;
    }

    QNetworkRequest request(check->feedUrl);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(_limits.maximumRedirects);
    QNetworkReply* reply = _network->get(request);
    QObject::connect(
        reply, &QNetworkReply::downloadProgress, reply, [this, check, reply](qint64 received, qint64 total) {
            // The total is -1 while the server has not announced a size, so the received bytes
            // decide then. An announced size over the limit stops the download early. The flag
            // keeps further progress signals from aborting again.
            if (!check->tooLarge && (received > _limits.maximumFeedSize || total > _limits.maximumFeedSize)) {
                check->tooLarge = true;
                reply->abort();
            }
        });
    // The limit covers the whole download, redirects included. With the reply as its context, the
    // timer's call is dropped once the reply is deleted.
    QTimer::singleShot(_limits.timeout, reply, [check, reply] {
        check->timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, this, [this, check, reply] {
        // The reply is still emitting its signal, so it is deleted later from the event loop;
        // _finishCheck can still read from it.
        reply->deleteLater();
        _finishCheck(check, *reply);
    });
}

void QtUpdateFramework::_finishCheck(const std::shared_ptr<Check>& check, QNetworkReply& reply) {
    UpdateCheckOutcome outcome;
    try {
        const std::string feed = check->feedUrl.toString().toStdString();
        // Both flags are tested before reply.error(), because an aborted reply also carries an
        // error and would otherwise be reported as unreachable.
        if (check->tooLarge) {
            throw UpdateCheckError(UpdateCheckError::Kind::tooLarge,
                                   "The update feed " + feed + " is larger than " +
                                       std::to_string(_limits.maximumFeedSize) + " bytes");
        }
        if (check->timedOut) {
            throw UpdateCheckError(UpdateCheckError::Kind::timedOut,
                                   "The update feed " + feed + " did not arrive within " +
                                       std::to_string(_limits.timeout.count()) + " ms");
        }
        if (reply.error() != QNetworkReply::NoError) {
            throw UpdateCheckError(
                UpdateCheckError::Kind::unreachable,
                "The update feed " + feed + " could not be fetched: " + reply.errorString().toStdString());
        }
        outcome = _compareWithFeed(*check, reply.readAll());
    } catch (const UpdateCheckError&) {
        // Failures of the download and of the feed, thrown here or further down, become an
        // ordinary outcome, so listeners hear of them as they do of a success.
        outcome.result = UpdateCheckOutcome::Result::failed;
        outcome.error = std::current_exception();
    }
    outcome.checkNumber = check->number;
    outcome.inBackground = check->inBackground;
    _tell(std::move(outcome));
}

UpdateCheckOutcome QtUpdateFramework::_compareWithFeed(const Check& check, const QByteArray& feed) const {
    const std::vector<AppcastRelease> releases = readAppcastReleases(feed, _downloadSystem);
    const AppcastRelease* newest = nullptr;
    std::optional<ReleaseVersion> newestVersion;
    for (const AppcastRelease& release : releases) {
        const auto version = ReleaseVersion::parse(release.version);
        // One unreadable version or refused link skips that release only. The order in the feed
        // does not matter: after 1.9.2, a release 1.10.0 takes over, while an equal version leaves
        // the earlier one in place.
        if (!version || !acceptsDownloadLink(check.feedUrl, QUrl(QString::fromStdString(release.downloadUrl),
                                                                 QUrl::StrictMode))) {
            continue;
        }
        if (!newestVersion || *version > *newestVersion) {
            newest = &release;
            newestVersion = version;
        }
    }
    // A feed without any release is fine and counts as up to date below; one whose releases are
    // all unusable is an error, so that it does not pass for "no update".
    if (newest == nullptr && !releases.empty()) {
        throw UpdateCheckError(UpdateCheckError::Kind::invalidFeed,
                               "The update feed lists " + std::to_string(releases.size()) +
                                   " release(s), none with a readable version and an HTTPS download link");
    }

    UpdateCheckOutcome outcome;
    outcome.runningVersion = _runningVersionText;
    if (newest == nullptr) {
        outcome.result = UpdateCheckOutcome::Result::upToDate;  // nothing released on this channel yet
        return outcome;
    }
    outcome.latestVersion = newest->version;
    // Strictly newer: with 1.2 running, a feed whose newest is 1.2.0 reports up to date, and no
    // download link is given.
    if (*newestVersion > _runningVersion) {
        outcome.result = UpdateCheckOutcome::Result::updateAvailable;
        outcome.downloadUrl = newest->downloadUrl;
    } else {
        outcome.result = UpdateCheckOutcome::Result::upToDate;
    }
    return outcome;
}

void QtUpdateFramework::_tell(UpdateCheckOutcome outcome) {
    outcome.runningVersion = _runningVersionText;
    // The flag is cleared before the outcome goes out, so a foreground check started in response
    // to it is not swallowed.
    if (!outcome.inBackground) {
        _foregroundCheckRunning = false;
    }
    _outcomes.set(std::move(outcome));
}

}  // namespace quorvel
