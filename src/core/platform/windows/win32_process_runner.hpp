#pragma once

#include "src/core/platform/iprocess_runner.hpp"

namespace quorvel {

// Starts programs with CreateProcessW: the program is found as Windows finds it (its own folder, the
// system folders, PATH), each argument quoted so that the program's C runtime reads it back as given.
class Win32ProcessRunner final : public IProcessRunner {
  public:
    int run(const std::string& program, const std::vector<std::string>& arguments) override;

    // The command line that gives these arguments back to a program that splits its command line as the
    // C runtime does (quotes around arguments with blanks or quotes, quotes and the backslashes before
    // them escaped). UTF-8, like the arguments.
    [[nodiscard]] static std::string commandLine(const std::string& program,
                                                 const std::vector<std::string>& arguments);
};

}  // namespace quorvel
