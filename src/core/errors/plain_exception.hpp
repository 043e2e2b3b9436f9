#pragma once

#include <stdexcept>
#include <string>

namespace quorvel {

// A failure that carries a message for the user (French where the user sees it).
// Its text form (what()) is "Exception: " followed by the message.
class PlainException : public std::runtime_error {
  public:
    explicit PlainException(std::string message)
        : std::runtime_error("Exception: " + message), _message(std::move(message)) {}

    [[nodiscard]] const std::string& message() const noexcept { return _message; }

  private:
    std::string _message;
};

}  // namespace quorvel
