/*
 * Stands between the code under test and the test in both directions. Requests are written down as
 * Calls, an operation with its argument as text, which the test queries afterwards; no request
 * leads to an outcome by itself. Outcomes come from tell(), which numbers them and publishes them
 * to the subscribers.
 */
#pragma once

#include <algorithm>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "src/core/async/observable.hpp"
#include "src/core/platform/iupdate_framework.hpp"

namespace quorvel::test {

// An update framework that records what it is asked and tells the outcomes the test gives it.
class FakeUpdateFramework final : public IUpdateFramework {
  public:
    struct Call {
        std::string operation;  // "feed", "interval", "check", "open"
        std::string argument;   // the URL, the seconds, "background" or "foreground"

        // Memberwise equality, which count() needs to find a Call.
        bool operator==(const Call&) const = default;
        friend void PrintTo(const Call& call, std::ostream* out) {
            *out << call.operation << "(" << call.argument << ")";
        }
    };

    void setFeedUrl(const std::string& feedUrl) override { _record({"feed", feedUrl}); }
    void setScheduledCheckInterval(std::chrono::seconds interval) override {
        // Recorded as a plain number of seconds: one hour becomes "3600".
        _record({"interval", std::to_string(interval.count())});
    }
    void checkForUpdates(bool inBackground) override {
        _record({"check", inBackground ? "background" : "foreground"});
    }
    void openDownloadPage(const std::string& downloadUrl) override { _record({"open", downloadUrl}); }
    [[nodiscard]] Subscription subscribeToOutcomes(Executor executor, Listener listener) override {
        // Changes only, because the observable's first value is a default-made outcome that no
        // check produced.
        return _outcomes.subscribe(std::move(executor), std::move(listener),
                                   Observable<UpdateCheckOutcome>::Start::changesOnly);
    }

    // Ends a check with this outcome (numbered here).
    void tell(UpdateCheckOutcome outcome) {
        {
            std::lock_guard lock(_mutex);
            // Overwrites any number the test put in; the first outcome told gets 1.
            outcome.checkNumber = ++_checkCount;
        }
        // Called after the lock is gone: a listener run from here may call back into a recording
        // method, which takes the same mutex.
        _outcomes.set(std::move(outcome));
    }

    [[nodiscard]] std::vector<Call> calls() const {
        std::lock_guard lock(_mutex);
        return _calls;
    }
    [[nodiscard]] std::string lastFeedUrl() const {
        std::lock_guard lock(_mutex);
        // Searched from the end, so the latest feed wins; without one the result is empty.
        for (auto call = _calls.rbegin(); call != _calls.rend(); ++call) {
            if (call->operation == "feed") {
                return call->argument;
            }
        }
        return {};
    }
    [[nodiscard]] int count(const Call& wanted) const {
        std::lock_guard lock(_mutex);
        return static_cast<int>(std::count(_calls.begin(), _calls.end(), wanted));
    }

  private:
    void _record(Call call) {
        std::lock_guard lock(_mutex);
        _calls.push_back(std::move(call));
    }

    mutable std::mutex _mutex;
    std::vector<Call> _calls;
    std::uint64_t _checkCount{0};
    Observable<UpdateCheckOutcome> _outcomes{UpdateCheckOutcome{}};
};

}  // namespace quorvel::test
