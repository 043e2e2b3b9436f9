#pragma once

// FIFOs (named pipes) put where the store expects files, and a check that a call does not wait on one:
// opening a FIFO for reading the usual way waits until some process opens it for writing, so a thread
// that does so on a name found in the source folder would be held for ever.

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
// Windows has no FIFOs: the tests that put one in the source folder skip there first.
#define QUORVEL_SKIP_WITHOUT_FIFOS() GTEST_SKIP() << "Windows has no FIFOs"

namespace quorvel::test {

inline void makeFifo(const std::filesystem::path& path) {
    FAIL() << "no FIFO on Windows: " << path;
}

inline ::testing::AssertionResult returnsWithoutWaitingOn(const std::vector<std::filesystem::path>&,
                                                          const std::function<void()>&) {
    return ::testing::AssertionFailure() << "no FIFO on Windows";
}

}  // namespace quorvel::test
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define QUORVEL_SKIP_WITHOUT_FIFOS() (void)0

namespace quorvel::test {

// Makes a FIFO at path (and the folders above it).
inline void makeFifo(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

// Runs work on a thread of its own and tells whether it came back within a generous bound: a hang check,
// not a timing (the calls checked either return at once or never). When it does not come back, each FIFO
// is opened for writing and closed again, which lets a reader held in opening it go on (to read nothing),
// so that the test fails rather than hangs. An exception of work reaches the caller.
inline ::testing::AssertionResult returnsWithoutWaitingOn(const std::vector<std::filesystem::path>& fifos,
                                                          const std::function<void()>& work) {
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) {
        done.get();
        return ::testing::AssertionSuccess();
    }
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        for (const auto& fifo : fifos) {
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                ::close(writer);
            }
        }
    }
    return ::testing::AssertionFailure() << "the call waited on a FIFO";
}

}  // namespace quorvel::test
#endif
