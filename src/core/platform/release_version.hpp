#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// A release's version as the appcast feed and the running application write it: numbers separated by
// dots, then optionally "+" and a build number ("1.4.0+27"). Versions are ordered by their numbers, each
// compared as a number of any length (1.10.0 is above 1.9.2; a missing number counts as 0, so 1.2 equals
// 1.2.0); the build number breaks ties (none, or an empty one, counts as 0).
class ReleaseVersion {
  public:
    // The version, or none when the text is not of that form.
    [[nodiscard]] static std::optional<ReleaseVersion> parse(std::string_view text);

    [[nodiscard]] std::strong_ordering operator<=>(const ReleaseVersion& other) const;
    [[nodiscard]] bool operator==(const ReleaseVersion& other) const { return (*this <=> other) == 0; }

  private:
    ReleaseVersion() = default;

    // Each number without its leading zeros (0 is the empty text).
    std::vector<std::string> _numbers;
    std::string _build;
};

}  // namespace quorvel
