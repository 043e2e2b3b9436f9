/*
 * Tests the automatic start of the web service: after a delay, the server is started if a source
 * folder is set. The fixture wires a fake setting, a folder lock, the server control and the flag
 * that tells a start is under way, then runs the real setup function, which returns its thread.
 * Tests join that thread, or destroy it to end the wait early, and then check the server, the
 * recorded flag changes and the log. Short delays keep them quick; one uses the default delay to
 * show that it can be interrupted.
 */
#include <mutex>

#include <gtest/gtest.h>

#include "src/app/bootstrap.hpp"
#include "tests/support/api_server_fixture.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/fake_source_folder_repository.hpp"
#include "tests/support/http_test_client.hpp"
#include "tests/support/port_taker.hpp"
#include "tests/support/source_folder_locks.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// Members are destroyed in reverse order, so the subscription goes before the mutex and the list
// its callback uses, and the control before the folder lock whose service it holds.
class AutoStartTest : public ApiServerFixture {
  protected:
    // Records every change of the flag.
    void observeFlag() {
        _subscription = autoStartState.observeIsAutoStarting(inlineExecutor(), [this](const bool& value) {
            // The flag can change on the task's thread while the test reads the list, hence the
            // lock.
            std::lock_guard lock(_mutex);
            _flagChanges.push_back(value);
        });
    }
    std::vector<bool> flagChanges() {
        std::lock_guard lock(_mutex);
        // Returns a copy made under the lock, so the caller can compare it while the task is still
        // running.
        return _flagChanges;
    }
    std::vector<std::string> messagesOf(FakeLogRepository::Level level) const {
        std::vector<std::string> messages;
        for (const auto& entry : log.entries()) {
            if (entry.level == level) {
                messages.push_back(entry.message);
            }
        }
        return messages;
    }

    // Starts the server through its control, under the folder lock that follows sourceFolder.
    std::jthread autoStart(ISourceFolderRepository& sourceFolder, ApiServerService& service,
                           std::chrono::milliseconds delay = autoStartDelay) {
        // Both objects are members because the returned thread uses the control after this
        // function has ended. Another call replaces them, so the earlier task must be over by
        // then.
        _folderLock = std::make_unique<TestFolderLock>(sourceFolder, log);
        _control = std::make_unique<ApiServerControl>(service, _folderLock->service);
        return setupAutoStartWebService(log, autoStartState, sourceFolder, *_control, delay);
    }

    AutoStartWebServiceStateService autoStartState;
    TempDir photos;

  private:
    std::unique_ptr<TestFolderLock> _folderLock;
    std::unique_ptr<ApiServerControl> _control;
    std::mutex _mutex;
    std::vector<bool> _flagChanges;
    Subscription _subscription;
};

TEST_F(AutoStartTest, WithoutSourceFolderNothingHappens) {
    // A setting that was never stored and an empty one must be treated alike: no start, no flag,
    // no log entry.
    for (const auto& path : {std::optional<std::string>(), std::optional<std::string>("")}) {
        auto& service = makeServer(false);
        observeFlag();
        FakeSourceFolderRepository sourceFolder(path);
        // join waits for the whole task, so the checks below see its final state.
        autoStart(sourceFolder, service, 10ms).join();
        EXPECT_FALSE(service.isRunning());
        EXPECT_TRUE(flagChanges().empty());
        EXPECT_TRUE(log.entries().empty());
    }
}

TEST_F(AutoStartTest, StartsTheServerAfterTheDelay) {
    auto& service = makeServer(false);
    observeFlag();
    FakeSourceFolderRepository sourceFolder(photos.path().string());
    // Long enough for the test to see the flag raised before the server starts.
    auto task = autoStart(sourceFolder, service, 300ms);
    // The flag tells the wait is under way, and nothing is started yet.
    ASSERT_TRUE(eventually([&] { return autoStartState.isAutoStarting(); }));
    EXPECT_FALSE(service.isRunning());
    task.join();

    EXPECT_TRUE(service.isRunning());
    EXPECT_EQ(httpRequest(port(), "GET", "/api/status").status, 200);
    EXPECT_FALSE(autoStartState.isAutoStarting());
    // Exactly one rise and one fall; a repeated notification would make the list longer.
    EXPECT_EQ(flagChanges(), (std::vector<bool>{true, false}));
    const auto infos = messagesOf(FakeLogRepository::Level::info);
    ASSERT_FALSE(infos.empty());
    EXPECT_EQ(infos.back(), "Webservice démarré automatiquement avec succès");
}

TEST_F(AutoStartTest, AFolderThatIsMissingOrHeldByAnotherProcessIsNotServedAndClearsTheFlag) {
    // Holds the folder for the whole test, under a made-up process number that the first expected
    // message repeats.
    const AnotherProcessHolding headless(photos.path(),
                                         {SourceFolderRole::headlessServer, 4242, testHostName});
    const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
        {photos.path(), "Dossier source déjà utilisé par le serveur sans fenêtre (processus 4242)"},
        {photos / "missing", "Bad state: Source folder does not exist"},
    };
    for (const auto& [folder, failure] : cases) {
        SCOPED_TRACE(folder);
        auto& service = makeServer(false);
        observeFlag();
        log.clear();
        FakeSourceFolderRepository sourceFolder(folder.string());
        autoStart(sourceFolder, service, 10ms).join();
        EXPECT_FALSE(service.isRunning());
        // The list keeps growing over the rounds, so only its last value is checked.
        EXPECT_EQ(flagChanges().back(), false);
        const auto entries = log.entries();
        ASSERT_FALSE(entries.empty());
        // The entry has the same message in both cases; the cause is told by its error text.
        EXPECT_EQ(entries.back().message, "Erreur lors du démarrage automatique du webservice");
        EXPECT_EQ(entries.back().errorText, failure);
    }
}

TEST_F(AutoStartTest, APortAlreadyTakenIsLoggedTwiceAndClearsTheFlag) {
    PortTaker taker;
    // Built by hand instead of with makeServer, because it must be given the port that is already
    // taken.
    server =
        std::make_unique<ApiServerService>(log, *patientRepository, *mediaRepository, *userStatsRepository,
                                           versionService, workPool, taker.port(), "0.0.0.0");
    observeFlag();
    FakeSourceFolderRepository sourceFolder(photos.path().string());
    autoStart(sourceFolder, *server, 10ms).join();

    EXPECT_FALSE(server->isRunning());
    // The server logs its own failure and the automatic start logs it again, in this order.
    EXPECT_EQ(messagesOf(FakeLogRepository::Level::exception),
              (std::vector<std::string>{"[DEBUG] ApiServerService: Failed to start server",
                                        "Erreur lors du démarrage automatique du webservice"}));
    EXPECT_EQ(flagChanges(), (std::vector<bool>{true, false}));
}

TEST_F(AutoStartTest, AnUnreadableSettingIsLoggedAndTheFlagNeverRises) {
    auto& service = makeServer(false);
    observeFlag();
    FakeSourceFolderRepository sourceFolder(photos.path().string());
    // The setting is read before the flag is raised, so a failing read leaves no flag change at
    // all.
    sourceFolder.failing = true;
    autoStart(sourceFolder, service, 10ms).join();
    EXPECT_FALSE(service.isRunning());
    EXPECT_TRUE(flagChanges().empty());
    EXPECT_EQ(messagesOf(FakeLogRepository::Level::exception),
              std::vector<std::string>{"Erreur lors du démarrage automatique du webservice"});
}

TEST_F(AutoStartTest, AServerAlreadyRunningOnlyWarnsAndStillReportsSuccess) {
    // The automatic start finds the server already up; that costs a log message and is not treated
    // as an error.
    auto& service = makeServer(true);
    FakeSourceFolderRepository sourceFolder(photos.path().string());
    autoStart(sourceFolder, service, 10ms).join();
    EXPECT_TRUE(log.contains("[DEBUG] ApiServerService: Server already running"));
    EXPECT_TRUE(log.contains("Webservice démarré automatiquement avec succès"));
}

TEST_F(AutoStartTest, EndingTheTaskDuringTheWaitStartsNothing) {
    auto& service = makeServer(false);
    observeFlag();
    FakeSourceFolderRepository sourceFolder(photos.path().string());
    // Leaving the block destroys the jthread, which requests a stop and joins. Ending in under 5 s
    // of a 15 s delay shows that the wait reacts to the request.
    const auto began = std::chrono::steady_clock::now();
    {
        auto task = autoStart(sourceFolder, service);  // the real 15 s
        ASSERT_TRUE(eventually([&] { return autoStartState.isAutoStarting(); }));
    }  // the application ends
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    EXPECT_FALSE(service.isRunning());
    // The flag falls on this path too, although no start was attempted.
    EXPECT_EQ(flagChanges(), (std::vector<bool>{true, false}));
}

TEST(AutoStartWebServiceStateService, NotifiesOnlyOnChange) {
    AutoStartWebServiceStateService state;
    std::vector<bool> seen;
    auto subscription = state.observeIsAutoStarting(inlineExecutor(), [&](const bool& value) { seen.push_back(value); });
    EXPECT_FALSE(state.isAutoStarting());
    // The flag is already false, so this reports nothing. Of the five calls only the first true
    // and the later false are seen: the second true changes nothing, and the last one comes after
    // the cancel.
    state.setAutoStarting(false);
    state.setAutoStarting(true);
    state.setAutoStarting(true);
    state.setAutoStarting(false);
    subscription.cancel();
    state.setAutoStarting(true);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_TRUE(state.isAutoStarting());
}

}  // namespace
}  // namespace quorvel::test
