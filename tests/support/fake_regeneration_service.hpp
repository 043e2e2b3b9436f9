#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "src/features/image_processing/domain/services/iregeneration_service.hpp"
#include "tests/support/gate.hpp"

namespace quorvel::test {

// A regeneration service whose runs go as the test says: every run's stream is kept for the test to add
// events to and to end. A cancel ends its run's stream at once (a run that is no longer the current one is
// left alone, as the real service does), then waits, as for the photos in flight, at `cancels` while the
// test holds it. Counts give `stats`.
class FakeRegenerationService final : public IRegenerationService {
  public:
    std::shared_ptr<RegenerationProgressStream> regenerateAllImages(bool /*missingOnly*/,
                                                                    RegenerationType /*type*/) override {
        auto run = makeRegenerationProgressStream();
        std::lock_guard lock(_mutex);
        _runs.push_back(run);
        return run;
    }

    RegenerationStats getRegenerationStats(RegenerationType /*type*/) override { return stats; }

    void cancel() override {
        std::shared_ptr<RegenerationProgressStream> current;
        {
            std::lock_guard lock(_mutex);
            if (!_runs.empty()) {
                current = _runs.back();
            }
        }
        if (current) {
            cancelRun(*current);
        }
    }

    void cancelRun(const RegenerationProgressStream& run) override {
        {
            std::lock_guard lock(_mutex);
            ++_cancels;
            if (_runs.empty() || _runs.back().get() != &run) {
                return;
            }
            _runs.back()->close();
        }
        cancels.pass();
    }

    // The runs started, oldest first.
    [[nodiscard]] std::vector<std::shared_ptr<RegenerationProgressStream>> runs() const {
        std::lock_guard lock(_mutex);
        return _runs;
    }
    [[nodiscard]] int cancelCount() const {
        std::lock_guard lock(_mutex);
        return _cancels;
    }

    RegenerationStats stats{8, 0};  // set before the count
    Gate cancels;

  private:
    mutable std::mutex _mutex;
    std::vector<std::shared_ptr<RegenerationProgressStream>> _runs;
    int _cancels{0};
};

}  // namespace quorvel::test
