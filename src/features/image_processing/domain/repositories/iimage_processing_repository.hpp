#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "src/features/image_processing/domain/entities/regeneration_type.hpp"

namespace quorvel {

// Names, places and makes the thumbnail (400 px box, quality 75) and the preview (1920 px box, quality 90)
// of a photo. The naming operations work on text only; generation blocks (run it on the work pool).
class IImageProcessingRepository {
  public:
    virtual ~IImageProcessingRepository() = default;
    // {stem}_thumb{ext}
    [[nodiscard]] virtual std::string getThumbnailFileName(const std::string& fileName) const = 0;
    // {stem}_preview{ext}
    [[nodiscard]] virtual std::string getPreviewFileName(const std::string& fileName) const = 0;
    // <patient folder>/thumb/{stem}_thumb{ext}, the patient folder being two levels up from the photo.
    [[nodiscard]] virtual std::string getThumbnailPathFromMediaPath(const std::string& mediaPath) const = 0;
    [[nodiscard]] virtual std::string getPreviewPathFromMediaPath(const std::string& mediaPath) const = 0;
    // Raises InvalidStateError "Source image not found: <path>" when no file is at mediaPath.
    virtual void generateThumbnailAndPreview(std::optional<std::string_view> bytes,
                                             const std::string& mediaPath,
                                             RegenerationType type = RegenerationType::both) = 0;
};

}  // namespace quorvel
