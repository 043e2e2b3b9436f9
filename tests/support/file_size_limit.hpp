#pragma once

#ifdef _WIN32
#include <cstdint>

#include <gtest/gtest.h>

// Windows has no limit on the size of a process's files: the tests that need one skip there first.
#define QUORVEL_SKIP_WITHOUT_FILE_SIZE_LIMIT() GTEST_SKIP() << "Windows has no limit on a process's file sizes"

namespace quorvel::test {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(std::uint64_t bytes) { ADD_FAILURE() << "no file size limit of " << bytes << " on Windows"; }
};

}  // namespace quorvel::test
#else
#include <signal.h>
#include <sys/resource.h>

#define QUORVEL_SKIP_WITHOUT_FILE_SIZE_LIMIT() (void)0

namespace quorvel::test {

// Lets files grow to `bytes` at most while alive: a write beyond fails as on a full disk (EFBIG).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &_saved);
        _savedHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = _saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_saved);
        ::signal(SIGXFSZ, _savedHandler);
    }

  private:
    rlimit _saved{};
    sighandler_t _savedHandler{};
};

}  // namespace quorvel::test
#endif
