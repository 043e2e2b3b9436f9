/*
 * Runs the two command-line tools on the source folder. Both go through _refusal first, which
 * either lets them continue or yields the exit code to return; the lease it fills is a local of
 * the tool and lives until the tool returns. Regeneration then counts the photos, starts the run
 * and follows its progress stream: callbacks on the run's threads write a shared outcome under a
 * mutex, while the calling thread polls for a stop request, waits for the end and prints the
 * summary.
 */
#include "src/app/maintenance_runner.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "src/app/exit_codes.hpp"
#include "src/core/errors/error_text.hpp"
#include "src/core/errors/invalid_state_error.hpp"

namespace quorvel {
namespace {

// What the type makes, for the user.
const char* outputsOf(RegenerationType type) {
    switch (type) {
        case RegenerationType::thumbnail:
            return "thumbnail";
        case RegenerationType::preview:
            return "preview";
        case RegenerationType::both:
            return "thumbnail or preview";
    }
    // Reached when the value matches no case; without it such a value would run off the end of the
    // function, which is undefined behaviour.
    return "thumbnail or preview";
}

// std::int64_t is long on some platforms and long long on others, while %lld needs exactly long
// long, so the counts printed here pass through this cast.
long long count(std::int64_t value) {
    return static_cast<long long>(value);
}

}  // namespace

// The lease goes out through the reference so that it outlives this call; an empty result tells
// the tool to go on.
std::optional<int> MaintenanceRunner::_refusal(SourceFolderLockService::Lease& lease) {
    const auto sourceFolder = _sourceFolderRepository.getSourceFolderPath();
    if (!sourceFolder || sourceFolder->empty()) {
        std::fprintf(
            stderr,
            "No source folder: pass --source-folder DIR, or choose one in the application's window.\n");
        return 2;
    }
    try {
        lease = _folderLock.acquire();
    } catch (const SourceFolderInUseError& inUse) {
        std::fprintf(stderr, "%s\n", inUse.what());
        return sourceFolderInUseExitCode;
    } catch (const InvalidStateError&) {
        // A missing folder: nothing to protect; the tool tells what it finds.
    } catch (...) {
        std::fprintf(stderr, "%s\n", errorText(std::current_exception()).c_str());
        return 1;
    }
    std::fprintf(_out, "Source folder: %s\n", sourceFolder->c_str());
    return std::nullopt;
}

int MaintenanceRunner::regenerate(bool missingOnly, RegenerationType type, const StopWait& waitForStop) {
    SourceFolderLockService::Lease lease;
    if (const auto refused = _refusal(lease)) {
        return *refused;
    }
    RegenerationStats stats;
    try {
        // Counted before the run starts, so the missing figure describes the folder as found, and
        // a failed count can return at once with no run to cancel.
        stats = _regenerationService.getRegenerationStats(type);
    } catch (...) {
        std::fprintf(stderr, "Could not count the photos: %s\n", errorText(std::current_exception()).c_str());
        return 1;
    }
    std::fprintf(_out, "Photos: %lld, of which %lld without their %s\n", count(stats.total),
                 count(stats.missing), outputsOf(type));
    std::fflush(_out);

    // Declared before the subscription and therefore destroyed after it, because the callbacks
    // hold it by reference.
    struct Outcome {
        std::mutex mutex;
        std::condition_variable ended;
        std::optional<RegenerationProgressEntity> last;
        std::exception_ptr error;
        bool done{false};
    } outcome;
    const auto stream = _regenerationService.regenerateAllImages(missingOnly, type);
    // The listener runs on the run's own threads; the summary waits for the end, which comes last.
    const Subscription subscription = stream->subscribe(inlineExecutor(),
                                                        {[&](const RegenerationProgressEntity& progress) {
                                                             _showProgress(progress);
                                                             std::lock_guard lock(outcome.mutex);
                                                             outcome.last = progress;
                                                         },
                                                         [&](const std::exception_ptr& error) {
                                                             // Storing the error does not wake the waiter: only
                                                             // done releases it, so the end callback has to
                                                             // follow an error too.
                                                             std::lock_guard lock(outcome.mutex);
                                                             outcome.error = error;
                                                         },
                                                         [&] {
                                                             // Setting done under the mutex keeps the waiter from
                                                             // missing the change between its check and its
                                                             // sleep. Notifying with the mutex still held keeps
                                                             // it from returning, and destroying the condition
                                                             // variable, during the call.
                                                             std::lock_guard lock(outcome.mutex);
                                                             outcome.done = true;
                                                             outcome.ended.notify_all();
                                                         }},
                                                        RegenerationProgressStream::Start::withCurrent);
    bool stopped = false;
    for (;;) {
        {
            // The inner scope releases the mutex before the wait below, which would otherwise hold
            // up the callbacks for up to 100 ms each time.
            std::lock_guard lock(outcome.mutex);
            if (outcome.done) {
                break;
            }
        }
        // The limit also bounds how late a finished run is noticed, since done is checked only
        // between two waits.
        if (waitForStop(std::chrono::milliseconds(100))) {
            stopped = true;
            std::fprintf(stderr, "%sStopping: finishing the photos in flight...\n", _terminal ? "\n" : "");
            // Must be called without outcome.mutex: the photos in flight still report through
            // callbacks that take it.
            _regenerationService.cancel();  // returns once they are written
            break;
        }
    }
    std::unique_lock lock(outcome.mutex);
    // After a cancel the end callback may still be on its way; after the other exit from the loop
    // this returns at once. The lock then stays held while the outcome is read.
    outcome.ended.wait(lock, [&] { return outcome.done; });
    if (_terminal && outcome.last && !stopped) {
        std::fputs("\n", _out);
    }
    const RegenerationProgressEntity last = outcome.last.value_or(RegenerationProgressEntity{});
    int exitCode = 0;
    // The order decides the code: an error gives 1 even after a stop request, and a stop gives 130
    // even if the last photo was done by then.
    if (outcome.error) {
        std::fprintf(_out, "Failed: %s\n", errorText(outcome.error).c_str());
        exitCode = 1;
    } else if (stopped) {
        std::fprintf(_out, "Stopped: %lld/%lld photos processed, %lld failed\n", count(last.processed),
                     count(last.total), count(last.failed));
        exitCode = 130;
    } else if (last.total == 0) {
        std::fprintf(_out, "Done: no photo to process\n");
    } else {
        std::fprintf(_out, "Done: %lld/%lld photos processed, %lld failed%s\n", count(last.processed),
                     count(last.total), count(last.failed),
                     last.failed > 0 ? " (the log tells which and why)" : "");
        exitCode = last.failed > 0 ? 1 : 0;
    }
    std::fflush(_out);
    return exitCode;
}

void MaintenanceRunner::_showProgress(const RegenerationProgressEntity& progress) {
    if (progress.total < 1) {
        return;
    }
    // Redrawn on a terminal at every tenth of a percent, a plain line at every percent otherwise.
    const long permille = static_cast<long>(progress.processed * 1000 / progress.total);
    // With 480 photos, 37 processed give 37000 / 480 = 77, which plain output rounds down to 70.
    // Photos 34 to 38 thus share one line, and photo 39, at 81, prints the next.
    const long step = _terminal ? permille : permille / 10 * 10;
    if (step == _lastShownPermille && progress.processed != progress.total) {
        return;
    }
    _lastShownPermille = step;
    if (_terminal) {
        constexpr int width = 30;
        // 15 of 40 photos fill 15 * 30 / 40 = 11 characters and leave 19 dots. Processed must stay
        // between 0 and total, or one of the two string lengths would be negative.
        const auto filled = static_cast<int>(progress.processed * width / progress.total);
        std::fprintf(_out, "\r[%s%s] %5.1f%%  %lld/%lld photos", std::string(filled, '#').c_str(),
                     std::string(width - filled, '.').c_str(), progress.percentage, count(progress.processed),
                     count(progress.total));
    } else {
        std::fprintf(_out, "Progress: %lld/%lld photos (%.1f%%)\n", count(progress.processed),
                     count(progress.total), progress.percentage);
    }
    // The bar ends without a line break, so a line-buffered terminal would not show it before a
    // flush.
    std::fflush(_out);
}

int MaintenanceRunner::migrateFolders() {
    SourceFolderLockService::Lease lease;
    if (const auto refused = _refusal(lease)) {
        return *refused;
    }
    try {
        // The migration runs while the arguments are evaluated, so when it throws no outcome line
        // is printed.
        std::fprintf(
            _out, "%s\n",
            MigratePatientFoldersUseCase::outcomeText(_migratePatientFoldersUseCase.execute()).c_str());
        std::fflush(_out);
        return 0;
    } catch (...) {
        _log.logException("[DEBUG] MaintenanceRunner: Error migrating patient folders",
                          std::current_exception());
        std::fprintf(stderr, "Migration failed: %s\n", errorText(std::current_exception()).c_str());
        return 1;
    }
}

}  // namespace quorvel
