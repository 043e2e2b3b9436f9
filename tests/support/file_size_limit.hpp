#pragma once

#include <signal.h>
#include <sys/resource.h>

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
