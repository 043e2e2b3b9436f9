#pragma once

#include <stdexcept>
#include <string>

namespace quorvel {

// An upload of a photo that is already stored. Carries the stored file name (media id); the text form is
// "Media with id '<name>' already exists".
class MediaAlreadyExistsException : public std::runtime_error {
  public:
    explicit MediaAlreadyExistsException(std::string mediaId)
        : std::runtime_error("Media with id '" + mediaId + "' already exists")
        , _mediaId(std::move(mediaId)) {}

    [[nodiscard]] const std::string& mediaId() const noexcept { return _mediaId; }

  private:
    std::string _mediaId;
};

}  // namespace quorvel
