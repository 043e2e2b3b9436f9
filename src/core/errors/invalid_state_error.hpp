#pragma once

#include <stdexcept>
#include <string>

namespace quorvel {

// Something missing, unconfigured or already there. The store, the image pipeline and the native bridge
// raise it with fixed messages, written into the log and sent to clients as they are. Callers that answer
// by kind catch the kinds derived from it (the store's not-found errors), never words of the message.
// The text form (what()) is "Bad state: " followed by the message.
class InvalidStateError : public std::runtime_error {
  public:
    explicit InvalidStateError(std::string message)
        : std::runtime_error("Bad state: " + message), _message(std::move(message)) {}

    [[nodiscard]] const std::string& message() const noexcept { return _message; }

  private:
    std::string _message;
};

}  // namespace quorvel
