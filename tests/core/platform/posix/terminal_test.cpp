/*
 * Asks isTerminal about a temporary file, the writing end of a pipe and a pseudo-terminal, all
 * real streams opened for the test.
 */
#include "src/core/platform/terminal.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quorvel {
namespace {

// unique_ptr does not call its deleter on null, so a stream that failed to open never reaches
// fclose.
struct CloseStream {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, CloseStream>;

TEST(Terminal, TellsATerminalFromAFileAndAPipe) {
    const Stream file(std::tmpfile());
    ASSERT_TRUE(file);
    EXPECT_FALSE(isTerminal(file.get()));

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const Stream reader(::fdopen(ends[0], "r"));
    const Stream writer(::fdopen(ends[1], "w"));
    EXPECT_FALSE(isTerminal(writer.get()));

    // A pseudo-terminal's far end, as a program started from a terminal window gets it.
    const int controller = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(controller, 0);
    // The far end can be opened only once it has been granted and unlocked through the controller,
    // which stays open until the check is done.
    ASSERT_EQ(::grantpt(controller), 0);
    ASSERT_EQ(::unlockpt(controller), 0);
    const Stream terminal(std::fopen(::ptsname(controller), "w"));
    ASSERT_TRUE(terminal);
    EXPECT_TRUE(isTerminal(terminal.get()));
    ::close(controller);
}

}  // namespace
}  // namespace quorvel
