#pragma once

#include <string>

#include "src/core/errors/invalid_state_error.hpp"

namespace quorvel {

// What the store did not find, by kind, so that the API answers by the error's type. Each is an
// InvalidStateError with the store's fixed message: their text forms ("Bad state: " + message) and log
// entries are those of the store's state errors.

// "User folder not found: <id>" (or without the id when a patient was looked for in a missing user folder).
class UserNotFoundError : public InvalidStateError {
  public:
    using InvalidStateError::InvalidStateError;
};

// "Patient folder not found: <id>", or "Patient not found: <id>" for a folder without its information file.
class PatientNotFoundError : public InvalidStateError {
  public:
    using InvalidStateError::InvalidStateError;
};

// "Media file not found: <id>".
class MediaNotFoundError : public InvalidStateError {
  public:
    using InvalidStateError::InvalidStateError;
};

}  // namespace quorvel
