#pragma once

#include "src/core/platform/iprocess_runner.hpp"

namespace quorvel {

// Child processes through QProcess, blocking; call it from a worker thread, never from an event loop.
class QProcessRunner final : public IProcessRunner {
  public:
    int run(const std::string& program, const std::vector<std::string>& arguments) override;
};

}  // namespace quorvel
