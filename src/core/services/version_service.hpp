#pragma once

#include <string>

namespace quorvel {

// The running application's version ("1.0.0+27": version, "+", build number) and its build channel.
class VersionService {
  public:
    static constexpr const char* stableChannel = "stable";

    // Reads the version and the build number that the build stamped into the program.
    static VersionService create();

    VersionService(const std::string& version, const std::string& buildNumber)
        : version(version + "+" + buildNumber) {}

    const std::string version;
    // Always "stable": the channel of the build, not the update channel the user picks.
    const std::string channel = stableChannel;
};

}  // namespace quorvel
