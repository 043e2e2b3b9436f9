#pragma once

#include <stdexcept>
#include <string>

namespace platform_channel {

// A message that does not follow the codec's format: truncated, malformed, or with bytes left over.
class CodecError : public std::runtime_error {
  public:
    explicit CodecError(const std::string& what) : std::runtime_error("Malformed channel message: " + what) {}
};

}  // namespace platform_channel
