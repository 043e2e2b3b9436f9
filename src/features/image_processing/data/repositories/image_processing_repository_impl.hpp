#pragma once

#include <initializer_list>

#include "src/core/log/ilog_repository.hpp"
#include "src/features/image_processing/application/image_resizing_service.hpp"
#include "src/features/image_processing/domain/repositories/iimage_processing_repository.hpp"

namespace quorvel {

// Names and places a photo's thumbnail (400-pixel box, quality 75) and preview (1920-pixel box, quality 90)
// where PhotoLibraryLayout puts them: in its patient folder, two levels up from the photo, so a photo and
// its edited version share them. No state; safe on several threads at once
// (two calls for the same photo each write complete files; the last one stays).
class ImageProcessingRepositoryImpl final : public IImageProcessingRepository {
  public:
    ImageProcessingRepositoryImpl(ILogRepository& log, ImageResizingService& resizingService);

    [[nodiscard]] std::string getThumbnailFileName(const std::string& fileName) const override;
    [[nodiscard]] std::string getPreviewFileName(const std::string& fileName) const override;
    [[nodiscard]] std::string getThumbnailPathFromMediaPath(const std::string& mediaPath) const override;
    [[nodiscard]] std::string getPreviewPathFromMediaPath(const std::string& mediaPath) const override;
    // Both from one decode of the photo where the resizer can, else the thumbnail before the preview; one
    // of them alone from a decode at its own scale. A missing photo raises InvalidStateError before anything
    // is created; every error is logged and raised again. A photo that no resizer can read is not an error:
    // the call completes without output.
    void generateThumbnailAndPreview(std::optional<std::string_view> bytes, const std::string& mediaPath,
                                     RegenerationType type = RegenerationType::both) override;

  private:
    void _generate(std::optional<std::string_view> bytes, const std::string& mediaPath,
                   std::initializer_list<ResizedFile> outputs);

    ILogRepository& _log;
    ImageResizingService& _resizingService;
};

}  // namespace quorvel
