#pragma once

#include <string>
#include <vector>

namespace quorvel {

// Runs a program as a child process (inherited environment, no shell) and waits for it to exit. The program
// and its arguments are UTF-8 (paths included: utf8Of).
class IProcessRunner {
  public:
    virtual ~IProcessRunner() = default;
    // Blocks until the program exits and gives its exit code. Throws std::runtime_error when the program
    // cannot be started or crashes.
    virtual int run(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

}  // namespace quorvel
