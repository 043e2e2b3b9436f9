#include "src/features/image_processing/data/repositories/image_processing_repository_impl.hpp"

#include <filesystem>

#include "src/core/errors/invalid_state_error.hpp"
#include "src/core/photo_library/photo_library_layout.hpp"
#include "src/core/platform/staged_file.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

constexpr int thumbnailSize = 400;
constexpr int thumbnailQuality = 75;
constexpr int previewSize = 1920;
constexpr int previewQuality = 90;

}  // namespace

ImageProcessingRepositoryImpl::ImageProcessingRepositoryImpl(ILogRepository& log,
                                                             ImageResizingService& resizingService)
    : _log(log), _resizingService(resizingService) {}

std::string ImageProcessingRepositoryImpl::getThumbnailFileName(const std::string& fileName) const {
    return PhotoLibraryLayout::thumbnailFileName(fileName);
}

std::string ImageProcessingRepositoryImpl::getPreviewFileName(const std::string& fileName) const {
    return PhotoLibraryLayout::previewFileName(fileName);
}

std::string ImageProcessingRepositoryImpl::getThumbnailPathFromMediaPath(const std::string& mediaPath) const {
    return PhotoLibraryLayout::thumbnailPathOfPhoto(mediaPath).string();
}

std::string ImageProcessingRepositoryImpl::getPreviewPathFromMediaPath(const std::string& mediaPath) const {
    return PhotoLibraryLayout::previewPathOfPhoto(mediaPath).string();
}

void ImageProcessingRepositoryImpl::generateThumbnailAndPreview(std::optional<std::string_view> bytes,
                                                                const std::string& mediaPath,
                                                                RegenerationType type) {
    try {
        std::error_code error;
        if (!fs::is_regular_file(mediaPath, error)) {
            throw InvalidStateError("Source image not found: " + mediaPath);
        }
        if (type == RegenerationType::thumbnail || type == RegenerationType::both) {
            _generate(bytes, mediaPath, getThumbnailPathFromMediaPath(mediaPath), thumbnailQuality,
                      thumbnailSize);
        }
        if (type == RegenerationType::preview || type == RegenerationType::both) {
            _generate(bytes, mediaPath, getPreviewPathFromMediaPath(mediaPath), previewQuality, previewSize);
        }
    } catch (...) {
        _log.logException("[DEBUG] ImageProcessingRepositoryImpl: Error generating thumbnail/preview",
                          std::current_exception());
        throw;
    }
}

void ImageProcessingRepositoryImpl::_generate(std::optional<std::string_view> bytes,
                                              const std::string& mediaPath, const std::string& outputPath,
                                              int quality, int maxDimension) {
    // thumb/ or preview/ under the patient folder, which must exist: nothing above it is ever made again.
    createFolderLevel(fs::path(outputPath).parent_path());
    _resizingService.resizeAndRotateToFile(outputPath, quality, bytes, mediaPath, maxDimension, maxDimension);
}

}  // namespace quorvel
