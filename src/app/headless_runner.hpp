#pragma once

#include <csignal>

namespace quorvel {

class InjectionContainer;

// Serves without a window until SIGINT or SIGTERM, then stops cleanly and writes pending log lines.
// The caller must block the two signals (blockStopSignals) before any thread is created, so that they
// reach this thread only.
class HeadlessRunner {
  public:
    explicit HeadlessRunner(InjectionContainer& container) : _container(container) {}

    static void blockStopSignals();

    // The process exit code: 0 after a clean stop, 2 when no source folder is known.
    int run();

  private:
    int _waitForStopSignal();

    InjectionContainer& _container;
};

}  // namespace quorvel
