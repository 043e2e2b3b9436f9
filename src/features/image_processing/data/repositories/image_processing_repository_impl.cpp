/*
 * Derives the thumbnail and preview paths from the photo's path through PhotoLibraryLayout, then
 * has the resizing service write the files asked for. A call checks the photo first, describes the
 * outputs, makes their folders and only then resizes. Failures that are thrown are logged and
 * passed on to the caller.
 */
#include "src/features/image_processing/data/repositories/image_processing_repository_impl.hpp"

#include <filesystem>

#include "src/core/errors/invalid_state_error.hpp"
#include "src/core/photo_library/photo_library_layout.hpp"
#include "src/core/platform/staged_file.hpp"
#include "src/core/util/utf8_path.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

// Both boxes are square, so a resizer that takes only the smaller side gets the same limit:
// min(400, 400) is 400.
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
    return utf8Of(PhotoLibraryLayout::thumbnailPathOfPhoto(pathFromUtf8(mediaPath)));
}

std::string ImageProcessingRepositoryImpl::getPreviewPathFromMediaPath(const std::string& mediaPath) const {
    return utf8Of(PhotoLibraryLayout::previewPathOfPhoto(pathFromUtf8(mediaPath)));
}

void ImageProcessingRepositoryImpl::generateThumbnailAndPreview(std::optional<std::string_view> bytes,
                                                                const std::string& mediaPath,
                                                                RegenerationType type) {
    try {
        std::error_code error;
        // With the error code, a path that cannot be examined gives false instead of a filesystem
        // exception, so it ends in the same InvalidStateError as a missing photo or a folder.
        if (!fs::is_regular_file(pathFromUtf8(mediaPath), error)) {
            throw InvalidStateError("Source image not found: " + mediaPath);
        }
        const ResizedFile thumbnail{getThumbnailPathFromMediaPath(mediaPath), thumbnailQuality, thumbnailSize,
                                    thumbnailSize};
        const ResizedFile preview{getPreviewPathFromMediaPath(mediaPath), previewQuality, previewSize,
                                  previewSize};
        switch (type) {
            case RegenerationType::both:
                _generate(bytes, mediaPath, {thumbnail, preview});  // from one decode of the photo
                break;
            case RegenerationType::thumbnail:
                _generate(bytes, mediaPath, {thumbnail});  // decoded at the thumbnail's own scale
                break;
            case RegenerationType::preview:
                _generate(bytes, mediaPath, {preview});
                break;
        }
    } catch (...) {
        // This also covers path conversion and folder creation, since all the work is inside the
        // try; the bare throw keeps the original exception type for the caller.
        _log.logException("[DEBUG] ImageProcessingRepositoryImpl: Error generating thumbnail/preview",
                          std::current_exception());
        throw;
    }
}

void ImageProcessingRepositoryImpl::_generate(std::optional<std::string_view> bytes,
                                              const std::string& mediaPath,
                                              std::initializer_list<ResizedFile> outputs) {
    // thumb/ or preview/ under the patient folder, which must exist: nothing above it is ever made again.
    for (const ResizedFile& output : outputs) {
        // All folders are made before any resizing, so if preview/ cannot be made, the thumbnail
        // is not written either.
        createFolderLevel(pathFromUtf8(output.outputPath).parent_path());
    }
    // One output takes the single-file call, which lets the resizer choose a decode scale for that
    // box alone. The result is not examined in either branch, so an output that could not be made
    // raises nothing here.
    if (outputs.size() == 1) {
        const ResizedFile& output = *outputs.begin();
        _resizingService.resizeAndRotateToFile(output.outputPath, output.quality, bytes, mediaPath,
                                               output.maxWidth, output.maxHeight);
    } else {
        // The span only borrows the list's elements, which live until the caller's _generate call
        // ends; the service must not keep it longer.
        _resizingService.resizeAndRotateToFiles(std::span(outputs.begin(), outputs.end()), bytes, mediaPath);
    }
}

}  // namespace quorvel
