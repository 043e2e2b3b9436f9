#pragma once

#include <stdexcept>
#include <string>

namespace quorvel {

// A bad argument (for example an unsupported upload). The HTTP layer answers it with 400 and message().
// The text form (what()) is "Invalid argument(s): " followed by the message.
class InvalidArgumentError : public std::invalid_argument {
  public:
    explicit InvalidArgumentError(std::string message)
        : std::invalid_argument("Invalid argument(s): " + message), _message(std::move(message)) {}

    [[nodiscard]] const std::string& message() const noexcept { return _message; }

  private:
    std::string _message;
};

}  // namespace quorvel
