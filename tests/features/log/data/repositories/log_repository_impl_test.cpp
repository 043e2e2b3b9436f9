/*
 * Runs the log repository against a temporary directory, a fake process runner and a fixed clock.
 * Entries are logged, flushed and then searched for in main.log, while the opening of files and
 * folders is judged by the calls the runner recorded and the errors that come back. The static
 * path that logs without a repository object is checked through captured standard error as well as
 * the file. Some tests go through the use cases, which are built on the same repository.
 */
#include "src/features/log/data/repositories/log_repository_impl.hpp"

#include <regex>

#include <gtest/gtest.h>

#include "src/core/errors/invalid_state_error.hpp"
#include "src/core/errors/plain_exception.hpp"
#include "src/features/log/domain/usecases/open_latest_log_file_usecase.hpp"
#include "src/features/log/domain/usecases/open_logs_folder_usecase.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/fake_platform.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

using test::FakeProcessRunner;
using test::FixedAppDirectories;

class LogRepositoryImplTest : public ::testing::Test {
  protected:
    fs::path logDir() const { return _dir / "support" / "logs"; }

    test::TempDir _dir;
    FixedAppDirectories _appDirectories{_dir / "support"};
    FakeProcessRunner _processRunner;
    test::FakeClock _clock{DateTime::local({.year = 2024, .month = 12, .day = 14, .hour = 9, .minute = 5})};
    // Initializers run in declaration order, so the directories, runner and clock exist before
    // create() receives them. Being last, the repository is also destroyed first.
    std::unique_ptr<LogRepositoryImpl> _log =
        LogRepositoryImpl::create(_appDirectories, _processRunner, _clock);
};

TEST_F(LogRepositoryImplTest, CreatePreparesTheLogDirectory) {
    EXPECT_TRUE(fs::is_directory(logDir()));
}

TEST_F(LogRepositoryImplTest, WritesBoxedEntriesWithTheCallersLocationAndTheError) {
    _log->logInfo("[DEBUG] Test: hello");
    // A real throw and catch is used so that current_exception() has something to hand over. The
    // entry shows the error's text with "Bad state: " in front.
    try {
        throw InvalidStateError("Source folder not configured");
    } catch (...) {
        _log->logException("[DEBUG] Test: Error in something", std::current_exception());
    }
    _log->flush();

    const std::string content = test::readFile(logDir() / "main.log");
    // The pattern includes the bar and the line end, so the message must be the end of its line
    // and sit directly behind the border.
    EXPECT_NE(content.find("│ [DEBUG] Test: hello\n"), std::string::npos);
    EXPECT_NE(content.find("│ Bad state: Source folder not configured\n"), std::string::npos);
    EXPECT_NE(content.find("│ 2024-12-14 09:05:00.000\n"), std::string::npos);
    // The one frame is the test body, never a function of the log pipeline.
    EXPECT_TRUE(std::regex_search(content,
                                  std::regex("│ #0   .*tests/features/log/data/repositories/log_repository_impl_test\\.cpp:")));
    // The test's own path begins with tests/, so it does not match here; a frame from the log
    // sources would.
    EXPECT_EQ(content.find("src/features/log/"), std::string::npos);
}

TEST_F(LogRepositoryImplTest, WithoutTheFrontEndAnEntryGoesStraightToTheFileAndToStandardError) {
    _log->logInfo("[DEBUG] Test: before");
    // Puts the first entry on disk, so that the static call below meets a file that already has
    // content.
    _log->flush();
    const auto error = std::make_exception_ptr(std::runtime_error("settings store unreadable"));
    ::testing::internal::CaptureStderr();
    LogRepositoryImpl::logWithoutFrontEnd(&_appDirectories, &_clock, "Unhandled error", error);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unhandled error: settings store unreadable\n");
    const std::string content = test::readFile(logDir() / "main.log");
    EXPECT_NE(content.find("│ [DEBUG] Test: before\n"), std::string::npos);  // appended after it
    EXPECT_NE(content.find("│ settings store unreadable\n"), std::string::npos);
    EXPECT_NE(content.find("│ 2024-12-14 09:05:00.000\n"), std::string::npos);
    EXPECT_NE(content.find("│ Unhandled error\n"), std::string::npos);

    // Nowhere to write (or not even the platform's directories): standard error still has it.
    const FixedAppDirectories unwritable(logDir() / "main.log" / "below a file");
    // main.log is a regular file, so no directory can be created beneath it. The casts give both
    // elements one pointer type, which the braced list needs. The clock is null in both rounds,
    // and the message must still reach standard error.
    for (const IAppDirectories* directories :
         {static_cast<const IAppDirectories*>(&unwritable), static_cast<const IAppDirectories*>(nullptr)}) {
        ::testing::internal::CaptureStderr();
        LogRepositoryImpl::logWithoutFrontEnd(directories, nullptr, "Unhandled error", error);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unhandled error: settings store unreadable\n");
    }
}

TEST(LogRepositoryImplNames, RotatedNameCarriesTheDateAndSixHexDigits) {
    // The date is written day first and padded: 4 December 2024 becomes 04-12-2024. For the six
    // hex digits the pattern fixes the form, not the value.
    const std::string name = LogRepositoryImpl::rotatedFileName(
        DateTime::local({.year = 2024, .month = 12, .day = 4, .hour = 23}));
    EXPECT_TRUE(std::regex_match(name, std::regex("log_04-12-2024_[0-9a-f]{6}\\.log"))) << name;
}

TEST_F(LogRepositoryImplTest, OpeningTheLatestLogWithoutAFileFailsWithoutStartingTheViewer) {
    // Written out as try and catch because the text is checked too. what() carries the prefix
    // "Exception: ", while message(), used in the next test, gives the text without it.
    try {
        _log->openLatestLogFile();
        FAIL() << "expected an exception";
    } catch (const PlainException& e) {
        EXPECT_STREQ(e.what(), "Exception: Le dernier fichier de log n'existe pas.");
    }
    EXPECT_TRUE(_processRunner.calls.empty());
}

TEST_F(LogRepositoryImplTest, OpeningTheLatestLogReportsTheViewersExitCode) {
    struct Case {
        int exitCode;
        bool failToStart;
        std::string message;  // empty: success
    };
    // The three outcomes are a normal exit, a non-zero exit code and a viewer that cannot be
    // started. Both failures get the same French introduction followed by the text of the inner
    // error, which is why "Exception: " appears in the middle of the second message.
    const std::vector<Case> cases{
        {0, false, ""},
        {1, false,
         "Erreur lors de l'ouverture du fichier avec Notepad: Exception: Impossible d'ouvrir le fichier avec "
         "Notepad (code: 1)"},
        {0, true,
         "Erreur lors de l'ouverture du fichier avec Notepad: ProcessException: No such file or directory"},
    };
    _log->logInfo("something to open");  // written by the open call itself, which flushes first
    OpenLatestLogFileUseCase useCase(*_log);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        _processRunner.exitCode = c.exitCode;
        _processRunner.failToStart = c.failToStart;
        // Calls from the previous case are dropped, so the size check below means exactly one
        // launch per case.
        _processRunner.calls.clear();
        if (c.message.empty()) {
            EXPECT_NO_THROW(useCase.execute());
        } else {
            try {
                useCase.execute();
                // ADD_FAILURE records the failure and carries on, so the remaining cases still
                // run; FAIL would leave the test.
                ADD_FAILURE() << "expected an exception";
            } catch (const PlainException& e) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
        ASSERT_EQ(_processRunner.calls.size(), 1U);
        // The second half of a recorded call is the argument list, here the path of main.log
        // alone.
        EXPECT_EQ(_processRunner.calls[0].second, std::vector<std::string>{(logDir() / "main.log").string()});
    }
}

TEST_F(LogRepositoryImplTest, OpeningTheFolderRecreatesItAndIgnoresTheExitCode) {
    fs::remove_all(logDir());
    // A non-zero exit code raises no error for the folder, unlike for the log file, where code 1
    // is reported.
    _processRunner.exitCode = 3;
    OpenLogsFolderUseCase(*_log).execute();
    EXPECT_TRUE(fs::is_directory(logDir()));
    ASSERT_EQ(_processRunner.calls.size(), 1U);
    EXPECT_EQ(_processRunner.calls[0].second, std::vector<std::string>{logDir().string()});

    // Ignoring the exit code does not extend to a failed start: that error still reaches the
    // caller.
    _processRunner.failToStart = true;
    EXPECT_THROW(OpenLogsFolderUseCase(*_log).execute(), std::runtime_error);
}

}  // namespace
}  // namespace quorvel
