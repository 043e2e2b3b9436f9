/*
 * Drives a buffered log writer with a fake clock, a hand-fired timer and a constant rotated name,
 * so that buffering, rotation, pruning and recovery can be checked without real waits. The fixture
 * tests pass batches of lines to output(), then fire the timer, call flush() or destroy the
 * writer, and look at what is on disk under a temporary directory. The final test uses the real
 * thread timer instead and lets four threads write at the same time. Limits are tested on both
 * sides: 1999 lines against 2000, and one byte below the rotation size against the size itself.
 */
#include "src/features/log/data/repositories/advanced_file_output.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "tests/features/log/data/repositories/fake_flush_timer.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

class CustomAdvancedFileOutputTest : public ::testing::Test {
  protected:
    CustomAdvancedFileOutputTest() {
        // The raw pointer is taken before the move, because the writer owns the timer afterwards.
        // It stays usable only as long as _output lives.
        auto timer = std::make_unique<test::FakeFlushTimer>();
        _timer = timer.get();
        _output = std::make_unique<CustomAdvancedFileOutput>(
            logDir(), [](const DateTime&) { return std::string("log_rotated.log"); }, _clock,
            std::move(timer));
    }

    fs::path logDir() const { return _dir / "logs"; }
    fs::path mainLog() const { return logDir() / "main.log"; }

    // Members are destroyed in reverse order, so _output goes first and its last write happens
    // while the directory and clock objects still exist. Keep _output below them.
    test::TempDir _dir;
    test::FakeClock _clock{DateTime::local({.year = 2024, .month = 12, .day = 14})};
    test::FakeFlushTimer* _timer{nullptr};
    std::unique_ptr<CustomAdvancedFileOutput> _output;
};

// Numbers the lines from zero, so lines(3, "b") gives b0, b1 and b2 and the last line of a batch
// shows whether it arrived whole.
std::vector<std::string> lines(std::size_t count, const std::string& prefix = "line") {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < count; ++i) {
        result.push_back(prefix + std::to_string(i));
    }
    return result;
}

TEST_F(CustomAdvancedFileOutputTest, LinesWaitForTheTimerBelowTwoThousand) {
    // One line short of the limit: the batch stays in memory, no file is created yet, and a write
    // is due in two seconds.
    _output->output(lines(1999));
    EXPECT_FALSE(fs::exists(mainLog()));
    EXPECT_TRUE(_timer->isPending());
    EXPECT_EQ(_timer->lastDelay, std::chrono::seconds(2));

    // fire() runs the callback in this thread, so the file can be read straight away.
    _timer->fire();
    const std::string content = readFile(mainLog());
    EXPECT_TRUE(content.starts_with("line0\nline1\n"));
    EXPECT_TRUE(content.ends_with("line1998\n"));
}

TEST_F(CustomAdvancedFileOutputTest, TheEventThatReachesTwoThousandLinesWritesEverythingAtOnce) {
    _output->output(lines(1999, "a"));
    _output->output(lines(3, "b"));
    EXPECT_FALSE(_timer->isPending()) << "the pending timer is cancelled by the immediate write";
    const std::string content = readFile(mainLog());
    EXPECT_TRUE(content.starts_with("a0\n"));
    EXPECT_TRUE(content.ends_with("a1998\nb0\nb1\nb2\n"));
}

TEST_F(CustomAdvancedFileOutputTest, ALaterLogCallDoesNotPostponeThePendingWrite) {
    _output->output({"first"});
    _output->output({"second"});
    // The fake ignores start() while a firing is pending, so this counts the waits begun, not the
    // calls to start().
    EXPECT_EQ(_timer->startCount, 1);
    _timer->fire();
    EXPECT_EQ(readFile(mainLog()), "first\nsecond\n");
    _output->output({"third"});
    EXPECT_EQ(_timer->startCount, 2) << "a new timer after the previous one fired";
}

TEST_F(CustomAdvancedFileOutputTest, RotatesFromTenThousandKibibytes) {
    struct Case {
        std::uintmax_t size;
        bool rotated;
    };
    // 10,000 KiB is 10,000 * 1024 = 10,240,000 bytes. That size rotates, and one byte less does
    // not.
    for (const Case c : {Case{10'239'999, false}, Case{10'240'000, true}}) {
        SCOPED_TRACE(c.size);
        // Both cases share one writer, so the directory is emptied to keep a rotated file of one
        // case from being seen in the next.
        fs::remove_all(logDir());
        fs::create_directories(logDir());
        writeFile(mainLog(), "old\n");
        // Growing the file pads it with zero bytes, which gives the exact size without composing
        // ten megabytes of text.
        fs::resize_file(mainLog(), c.size);

        _output->output({"new"});
        _output->flush();

        EXPECT_EQ(fs::exists(logDir() / "log_rotated.log"), c.rotated);
        if (c.rotated) {
            EXPECT_EQ(fs::file_size(logDir() / "log_rotated.log"), c.size);
            EXPECT_EQ(readFile(mainLog()), "new\n") << "the batch is the first content of the emptied file";
        } else {
            // "new\n" is four bytes, so the file ends at 10,239,999 + 4 = 10,240,003. The size is
            // judged before the batch is added, so a file may finish above the limit.
            EXPECT_EQ(fs::file_size(mainLog()), c.size + 4);
        }
    }
}

TEST_F(CustomAdvancedFileOutputTest, KeepsTheTwentyMostRecentlyModifiedLogFiles) {
    fs::create_directories(logDir());
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 24; ++i) {
        const fs::path file = logDir() / ("log_" + std::to_string(i) + ".log");
        writeFile(file, "x");
        // The ages run from 100 hours for log_0 down to 77 hours for log_23. Explicit times are
        // needed because files created in a quick loop could share a timestamp.
        fs::last_write_time(file, now - std::chrono::hours(100 - i));  // log_0 is the oldest
    }
    for (int i = 0; i < 30; ++i) {
        writeFile(logDir() / ("other_" + std::to_string(i) + ".txt"), "x");
    }

    _output->output({"entry"});
    _output->flush();  // main.log is the 25th .log file, and the newest

    for (int i = 0; i < 24; ++i) {
        // 25 log files less the 20 kept leaves five to delete, the oldest: log_0 to log_4.
        EXPECT_EQ(fs::exists(logDir() / ("log_" + std::to_string(i) + ".log")), i >= 5) << i;
    }
    EXPECT_TRUE(fs::exists(mainLog()));
    // The 30 text files alone exceed the limit of 20, so their survival shows that other
    // extensions are neither counted nor deleted.
    for (int i = 0; i < 30; ++i) {
        EXPECT_TRUE(fs::exists(logDir() / ("other_" + std::to_string(i) + ".txt")));
    }
}

TEST_F(CustomAdvancedFileOutputTest, RecreatesADeletedLogDirectoryAndSwallowsWriteFailures) {
    // This removes the temporary root as well, so the writer has to recreate the parent along with
    // the logs directory.
    fs::remove_all(_dir.path());
    _output->output({"after deletion"});
    _output->flush();
    EXPECT_EQ(readFile(mainLog()), "after deletion\n");

    // A directory where main.log should be: the batch is lost, nothing is thrown, the next batch is tried.
    fs::remove(mainLog());
    fs::create_directories(mainLog());
    EXPECT_NO_THROW({
        _output->output({"lost"});
        _output->flush();
    });
    fs::remove_all(mainLog());
    _output->output({"next"});
    _output->flush();
    // The exact match also shows that the failed batch is dropped and not kept for a retry: "lost"
    // does not turn up before "next".
    EXPECT_EQ(readFile(mainLog()), "next\n");
}

TEST_F(CustomAdvancedFileOutputTest, WritesPendingLinesWhenDestroyed) {
    _output->output({"pending"});
    // Neither the timer nor flush() has run, so the destructor has to write the line. _timer
    // dangles from here on.
    _output.reset();
    EXPECT_EQ(readFile(mainLog()), "pending\n");
}

// Each entry is three lines sharing a tag of thread and index, such as "2:17". Reading the file
// back three lines at a time reveals a torn entry as a tag mismatch, and a reordered one as an
// unexpected index.
TEST(CustomAdvancedFileOutputThreads, EntriesNeverInterleaveAndKeepEachThreadsOrder) {
    test::TempDir dir;
    test::FakeClock clock(DateTime::local({.year = 2024}));
    {
        // A small buffer and a 1 ms delay make writes set off by size and by the timer both likely
        // while the threads are logging. The enclosing block destroys the writer before the file
        // is read, so the remaining lines are on disk by then.
        CustomAdvancedFileOutput output(dir.path(), [](const DateTime&) { return std::string("r.log"); },
                                        clock, std::make_unique<ThreadFlushTimer>(),
                                        {.maxBufferedLines = 50, .flushDelay = std::chrono::milliseconds(1)});
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&output, t] {
                for (int i = 0; i < 500; ++i) {
                    const std::string tag = std::to_string(t) + ":" + std::to_string(i);
                    output.output({"begin " + tag, "middle " + tag, "end " + tag});
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }
    std::istringstream content(readFile(dir.path() / "main.log"));
    // next[t] is the index expected from thread t. Entries of different threads may come in any
    // order, but those of one thread must count up from 0.
    std::vector<int> next(4, 0);
    std::string line;
    int entries = 0;
    while (std::getline(content, line)) {
        ASSERT_TRUE(line.starts_with("begin ")) << line;
        // "begin " is six characters, so "begin 2:17" leaves "2:17", which is split at the colon
        // below into thread 2 and index 17.
        const std::string tag = line.substr(6);
        std::string middle;
        std::string end;
        ASSERT_TRUE(std::getline(content, middle) && std::getline(content, end));
        ASSERT_EQ(middle, "middle " + tag);
        ASSERT_EQ(end, "end " + tag);
        const int thread = std::stoi(tag.substr(0, tag.find(':')));
        EXPECT_EQ(std::stoi(tag.substr(tag.find(':') + 1)), next[thread]++);
        ++entries;
    }
    // 4 threads * 500 entries = 2000. Without this count, entries lost at the end of a thread's
    // run would go unnoticed.
    EXPECT_EQ(entries, 2000);
}

}  // namespace
}  // namespace quorvel
